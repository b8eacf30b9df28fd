// Image files for the texture tests and benchmark, made in memory: BMP files field by field
// (broken ones too), JPEG files through libjpeg's compressor, a reference JPEG decode, and a
// temporary folder to put them in.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace ImageFiles {

using Bytes = std::vector<uint8_t>;

// A BMP file's fields; BuildBmp writes them as given, so a test can make a file that lies.
struct Bmp {
    int32_t Width = 0;
    int32_t Height = 0;  // negative: rows stored from the top
    uint16_t BitCount = 24;
    uint32_t Compression = 0;
    // 12 (OS/2 1.x), 16 or 64 (OS/2 2.x), 40, 52, 56, 108 or 124: fields past the size are cut
    uint32_t HeaderSize = 40;
    uint16_t Planes = 1;
    std::vector<uint32_t> Palette;  // 0x00RRGGBB
    // Red, green, blue and alpha masks: inside a header of more than 40 bytes, else all of them
    // after the header.
    std::vector<uint32_t> Masks;
    Bytes Pixels;  // the pixel data as stored
};

Bytes BuildBmp(const Bmp& File);

// Pixel rows as a BMP stores them: each row padded with zeros to a multiple of 4 bytes.
Bytes PadRows(const std::vector<Bytes>& Rows);

// Samples row by row from the top, Components (1 grey, 3 RGB, 4 CMYK) bytes a pixel: Height
// rows, or a single row that every row repeats.
struct JpegSource {
    int Width = 0;
    int Height = 0;
    int Components = 3;
    Bytes Samples;
    int Quality = 90;
    bool Progressive = false;
};

Bytes EncodeJpeg(const JpegSource& Source);

// libjpeg's decode of a whole file at full size with accurate integer DCT and fancy
// upsampling, into 32-bit pixels of the given layout (JCS_EXT_RGBA, JCS_EXT_BGRX, ...).
struct DecodedJpeg {
    int Width = 0;
    int Height = 0;
    std::unique_ptr<uint32_t[]> Pixels;
};
DecodedJpeg DecodeJpeg(const Bytes& File, J_COLOR_SPACE Layout);

// A folder of its own under the system's temporary folder, removed with its files.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return FPath; }
    // Writes Data to Name inside the folder and returns the file's full path.
    std::string Write(const std::string& Name, const Bytes& Data) const;

private:
    std::string FPath;
};

}  // namespace ImageFiles
