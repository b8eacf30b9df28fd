// Text drawn over a GL frame: the size of a text in a font, and its pixels, rasterised by the
// window system's font engine and kept, with a texture of them, while they are asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics.h"

// A font by family name (empty: the system's sans-serif; one the system has not falls back as
// the font engine falls back) and size in points, taken at 96 dots per inch times the ratio of
// device pixels to logical ones.
struct TTextFont {
    std::string Name;
    int Points = 10;
    double PixelRatio = 1;
};

// A rectangle in device pixels, (X, Y) its top-left corner.
struct TTextRect {
    int X = 0, Y = 0, Width = 0, Height = 0;
};

// The pixels of a text's part: premultiplied RGBA bytes, rows from the top, no padding.
struct TTextPixels {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Rgba;
};

// Texts measured, rasterised and drawn, antialiased; a "\n" starts a new line. A text asked for
// again in the same font (and colour and part) is not measured (rasterised) again until a Sweep
// finds it unused. The textures belong to the context current when Draw made them: call Draw,
// Sweep and Release with that context current.
class TTextCache {
public:
    TTextCache();
    ~TTextCache();
    TTextCache(const TTextCache&) = delete;
    TTextCache& operator=(const TTextCache&) = delete;

    // The text's line box in device pixels: the widest line's advance, and the font's line
    // height times the lines. 0 x 0 while no window system runs.
    TTextRect Measure(const TTextFont& Font, const std::string& Text);
    // The pixels of the part of the text's line box that Part gives (within Measure's box), in
    // the colour (0x00BBGGRR); none while no window system runs.
    const TTextPixels& Pixels(const TTextFont& Font, TColor Color, const std::string& Text, const TTextRect& Part);
    // Draws that part with its top-left corner at (X, Y) under the current matrices, meant for a
    // projection of device pixels with (0, 0) the top-left: a quad textured with the pixels,
    // blended as premultiplied. Leaves the text's texture bound, the texture environment at
    // GL_REPLACE, texturing and blending on, depth test and fog off.
    void Draw(const TTextFont& Font, TColor Color, const std::string& Text, const TTextRect& Part, int X, int Y);
    // Forgets the texts not asked for since the last sweep, with their textures.
    void Sweep();
    // Deletes every texture made (the texts stay measured and rasterised).
    void Release();

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};
