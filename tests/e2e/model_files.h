// The model viewer's files for the end-to-end tests, written field by field: a cube as OBJ, a
// sphere as binary STL, a small glTF with its buffer inside, and how the viewer's picture is told.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "image_files.h"
#include "pictures.h"

namespace e2e {

struct Point3 {
    double X = 0, Y = 0, Z = 0;
};

// An axis-aligned cube from Low to Low + Side in each coordinate: 8 vertices, 6 square faces
// (12 triangles), counter-clockwise seen from outside.
ImageFiles::Bytes CubeObj(const Point3& Low, double Side);
// A sphere of Slices x Stacks (Slices * (Stacks - 1) * 2 triangles), facets outward.
ImageFiles::Bytes SphereStl(const Point3& Center, double Radius, int Slices, int Stacks);
constexpr int SphereTriangles(int Slices, int Stacks) { return Slices * (Stacks - 1) * 2; }
// A square pyramid of 6 triangles (base of side 2 at y = 0, apex at y = 2) in a node that moves
// it by Offset: a .gltf file whose buffer is a base64 data URI.
ImageFiles::Bytes PyramidGltf(const Point3& Offset);
constexpr int kPyramidTriangles = 6;

// The model's pixels: those that stand out from the viewer's dark ground.
bool OnModel(const uint8_t* Pixel);
// The bounding box of the pixels that pass; empty when none does.
Rect BoxOf(const Image& Picture, const std::function<bool(int X, int Y)>& Pass);
// The picture without the overlay: its corner painted over in the ground's colour.
Image Scene(const Image& Picture);
// The box of the model's pixels in the picture, leaving out the overlay's corner.
Rect ModelBox(const Image& Picture);
// Whether the model fills the view as a fitted one does: its box centred to OffCentre pixels
// and spanning between Least and Most of the picture's smaller side.
::testing::AssertionResult Fitted(const Image& Picture, double Least, double Most, int OffCentre);

}  // namespace e2e
