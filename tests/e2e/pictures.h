// Pictures for the end-to-end tests: RGB images, the measures the tests take of them, and
// reading their text by OCR.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace e2e {

struct Rect {
    int X = 0, Y = 0, Width = 0, Height = 0;
    bool Empty() const { return Width <= 0 || Height <= 0; }
    long Area() const { return Empty() ? 0 : long(Width) * Height; }
};

// "X,Y WxH", for messages.
std::string Describe(const Rect& R);

struct Size {
    int Width = 0, Height = 0;
};

struct Rgb {
    double R = 0, G = 0, B = 0;
    double Grey() const { return (R + G + B) / 3; }
};

// An RGB picture, 3 bytes a pixel, rows from the top.
class Image {
public:
    Image() = default;
    Image(int Columns, int Rows) : FWidth(Columns), FHeight(Rows), FRgb(size_t(Columns) * size_t(Rows) * 3) {}
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    Rect Bounds() const { return {0, 0, FWidth, FHeight}; }
    const uint8_t* Pixel(int X, int Y) const { return &FRgb[Offset(X, Y)]; }
    uint8_t* Pixel(int X, int Y) { return &FRgb[Offset(X, Y)]; }
    // Writes a binary PPM, which `convert` turns into PNG.
    void SavePpm(const std::string& Path) const;

private:
    size_t Offset(int X, int Y) const { return (size_t(Y) * size_t(FWidth) + size_t(X)) * 3; }

    int FWidth = 0, FHeight = 0;
    std::vector<uint8_t> FRgb;
};

// Mean colour of the pixels in the region (clipped to the picture).
Rgb MeanColour(const Image& Picture, const Rect& Region);
// Fraction of the region's pixels whose green exceeds both red and blue by a clear margin.
double GreenishFraction(const Image& Picture, const Rect& Region);
// Fraction of pixels whose colour differs in some channel by more than 8 levels; pictures of
// different sizes differ everywhere (1.0).
double Difference(const Image& A, const Image& B);
// The text in the picture, read by OCR (tesseract) in the language given by its tesseract name:
// English letters by default (diacritics come out wrong), "pol" for Polish texts.
std::string ReadText(const Image& Picture, const std::string& Language = "eng");
// Content: the pixels that stand out from a black background, above 24 levels in some channel.
// Its bounding box (empty when there is none) and its mean colour.
Rect ContentBox(const Image& Picture);
Rgb ContentColour(const Image& Picture);
// The bounding box, inside `Area`, of the rows in which `Member` holds for more than `RowLeast`
// pixels and the columns in which it holds for more than `ColumnLeast`; empty when there are none.
Rect DenseBox(const Image& Picture, const Rect& Area, double RowLeast, double ColumnLeast,
              const std::function<bool(const uint8_t*)>& Member);
// A binary PPM file (what Image::SavePpm and the screenshot tools write) as a picture.
Image ReadPpm(const std::string& Path);
// A PNG file's width and height, from its header chunk; 0 x 0 when it is no PNG.
Size PngSize(const std::string& Path);


}  // namespace e2e
