// The demo's place on the desktop: the name of its desktop entry and the window's icon, made by
// CMake from the committed files (TeapotDesktop.cpp.in).
#pragma once

#include <cstddef>

extern const char* const kDesktopFileName;
extern const unsigned char kIconPng[];
extern const std::size_t kIconPngSize;
