// The demo's place on the desktop: the name of its desktop entry, made by CMake
// (TeapotDesktop.cpp.in).
#pragma once

extern const char* const kDesktopFileName;
