// The platform's images: TGraphic with its 32-bit pixels, TCanvas, the readers TBitmap (our
// own strict BMP reader) and TJPEGImage (libjpeg). No window system is involved: the PNG writer
// of saved frames is in pngwriter.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "forms.h"

// 0x00BBGGRR: red in the low byte.
using TColor = uint32_t;

enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };

class TCanvas;

// A decoded image held as 32-bit pixels, bytes blue, green, red, fourth byte, rows from the top.
// Images whose pixels would take more than 256 MiB are refused, as Qt's image readers do.
// The readers put the file's alpha in the fourth byte, or 255 where the file has none.
// A Draw that covers a whole graphic shares the source's pixels; a write copies them first.
class TGraphic : public TObject {
public:
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // Reads the file; any failure throws Exception and leaves the graphic empty (0 x 0).
    void LoadFromFile(const std::string& FileName);

protected:
    friend class TCanvas;
    // The file's reader: sizes the graphic with Resize and writes every pixel, or throws.
    virtual void ReadFile(const std::string& FileName) = 0;
    // New size with every pixel 0 (black, fourth byte 0); the old pixels are dropped. Throws
    // Exception for a negative size or one above the limit. The pixels are allocated at their
    // first use, so that a size set only to be covered by a Draw costs nothing.
    void Resize(int Width, int Height);
    // The pixels for writing, allocated (black, or left as they come for a reader that writes
    // every one) or, when shared with another graphic, copied first.
    uint32_t* Pixels(bool Cleared = true);
    // Row y for writing.
    uint32_t* Row(int y) { return Pixels() + static_cast<size_t>(y) * static_cast<size_t>(FWidth); }
    // Row y for reading; only for pixels that are allocated.
    const uint32_t* Row(int y) const {
        return FPixels.get() + static_cast<size_t>(y) * static_cast<size_t>(FWidth);
    }
    int FWidth = 0;
    int FHeight = 0;

private:
    void Unshare();
    std::shared_ptr<uint32_t> FPixels;
};

class TCanvas {
public:
    explicit TCanvas(TGraphic& Target) : FTarget(Target) {}
    // Copies Source 1:1 with its top-left corner at (X, Y), clipped to the target: a copy of
    // all four bytes, not a blend.
    void Draw(int X, int Y, const TGraphic& Source);

private:
    TGraphic& FTarget;
};

// BMP files only: 1, 2, 4, 8, 16, 24 and 32 bits per pixel, RLE, bit fields with or without
// alpha, bottom-up and top-down; Windows, OS/2 1.x and OS/2 2.x headers.
// Pixels are stored with 32 bits whatever PixelFormat says; it is kept for the caller.
class TBitmap : public TGraphic {
public:
    TBitmap();
    TBitmap(const TBitmap&) = delete;  // the canvas refers to this object
    TBitmap& operator=(const TBitmap&) = delete;
    TPixelFormat PixelFormat() const { return FPixelFormat; }
    void SetPixelFormat(TPixelFormat Value) { FPixelFormat = Value; }
    // Each resizes the bitmap (see Resize: the pixels become black).
    void SetWidth(int Value);
    void SetHeight(int Value);
    TCanvas* Canvas() { return &FCanvas; }
    // Row y, counted from the top; throws Exception when y is outside the bitmap.
    void* ScanLine(int y);

protected:
    void ReadFile(const std::string& FileName) override;

private:
    TPixelFormat FPixelFormat = TPixelFormat::pfDevice;
    TCanvas FCanvas;
};

// JPEG files through libjpeg: full size, full colour, best quality; grey-scale becomes grey RGB.
// Warnings of the library that cost pixels (damaged or truncated data) fail the load like errors.
class TJPEGImage : public TGraphic {
protected:
    void ReadFile(const std::string& FileName) override;
};
