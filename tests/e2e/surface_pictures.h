// The surface viewer's texture for the end-to-end tests, and how its picture is told.
#pragma once

#include <gtest/gtest.h>

#include "image_files.h"
#include "pictures.h"

namespace e2e {

// A JPEG of two colours that no lit surface has of itself: red on the left, blue on the right.
ImageFiles::Bytes RedBlueJpeg();
// Whether the picture shows that texture: a good number of red pixels and of blue ones.
::testing::AssertionResult ShowsRedAndBlue(const Image& Picture);

}  // namespace e2e
