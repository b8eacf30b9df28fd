// Files that everyday tools write load as the picture they were made from: one known picture
// through ImageMagick's convert (every BMP header, depth and compression it offers) and
// libjpeg-turbo's cjpeg (progressive, arithmetic, grey, restart markers, optimised, 4:4:4),
// made at run time by the tools that the install script brings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "Teksturowanie.h"
#include "image_files.h"
#include "platform_testing.h"
#include "seeds.h"

using namespace ImageFiles;

namespace {

constexpr int kWidth = 13;  // odd: ImageMagick's RLE8 runs reach into the row's padding
constexpr int kHeight = 7;

struct Picture {
    int Width = 0;
    int Height = 0;
    Bytes Rgb;  // red, green, blue per pixel, rows from the top
};

// Smooth, so that JPEG keeps it within a few levels, with every pixel a colour of its own.
Picture KnownPicture() {
    Picture picture{kWidth, kHeight, {}};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            picture.Rgb.insert(picture.Rgb.end(), {static_cast<uint8_t>(92 + 6 * x), static_cast<uint8_t>(100 + 10 * y),
                                                   static_cast<uint8_t>(64 + 4 * (x + y))});
    return picture;
}

Bytes Ppm(const Picture& Image) {
    const std::string header = "P6\n" + std::to_string(Image.Width) + " " + std::to_string(Image.Height) + "\n255\n";
    Bytes out(header.begin(), header.end());
    out.insert(out.end(), Image.Rgb.begin(), Image.Rgb.end());
    return out;
}

// A binary PPM of 8-bit samples, as convert writes it; grey-scale PGM becomes grey RGB.
Picture ReadPnm(const std::string& Path) {
    std::ifstream file(Path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    Picture picture;
    file >> magic >> picture.Width >> picture.Height >> maxValue;
    file.get();
    if ((magic != "P6" && magic != "P5") || maxValue != 255) throw std::runtime_error(Path + ": not an 8-bit PNM");
    const Bytes samples((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (uint8_t sample : samples)
        for (int i = 0; i < (magic == "P5" ? 3 : 1); ++i) picture.Rgb.push_back(sample);
    return picture;
}

void RunTool(const std::string& Command) {
    ASSERT_EQ(std::system((Command + " 2>&1").c_str()), 0) << Command;
}

Bytes ReadAll(const std::string& Path) {
    std::ifstream file(Path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

uint32_t U32(const Bytes& File, size_t At) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value |= uint32_t{File[At + i]} << (8 * i);
    return value;
}

struct BmpCase {
    const char* Options;     // convert's options and output format
    const char* Reduction;   // the colour reduction whose result the file holds ("" for none)
    uint32_t HeaderSize;     // what the file must be, so that the row tests what it says
    uint16_t BitCount;
    uint32_t Compression;
    int Tolerance;           // levels a channel may differ: one step of a channel narrower than 8 bits
};

const BmpCase kBmpCases[] = {
    {"BMP2:", "", 12, 24, 0, 0},
    {"-type Palette BMP2:", "", 12, 8, 0, 0},
    {"-colors 16 +dither BMP2:", "-colors 16 +dither", 12, 4, 0, 0},
    {"-colors 2 +dither BMP2:", "-colors 2 +dither", 12, 1, 0, 0},
    {"BMP3:", "", 40, 24, 0, 0},
    {"-type Palette -compress None BMP3:", "", 40, 8, 0, 0},
    {"-type Palette BMP3:", "", 40, 8, 1, 0},
    {"-colors 16 +dither BMP3:", "-colors 16 +dither", 40, 4, 0, 0},
    {"-colors 16 +dither -compress RLE BMP3:", "-colors 16 +dither", 40, 8, 1, 0},
    {"-colors 2 +dither BMP3:", "-colors 2 +dither", 40, 1, 0, 0},
    {"-type Grayscale -type Palette BMP3:", "-type Grayscale -type Palette", 40, 8, 1, 0},
    {"-alpha on -define bmp3:alpha=true BMP3:", "", 40, 32, 0, 0},
    {"-define bmp:format=bmp3 -compress RLE -type Palette BMP:", "", 40, 8, 1, 0},
    {"BMP:", "", 124, 24, 0, 0},
    {"-define bmp:format=bmp4 BMP:", "", 124, 24, 0, 0},
    {"-type Palette BMP:", "", 124, 8, 1, 0},
    {"-type Palette -compress None BMP:", "", 124, 8, 0, 0},
    {"-colors 16 +dither BMP:", "-colors 16 +dither", 124, 4, 0, 0},
    {"-colors 2 +dither BMP:", "-colors 2 +dither", 124, 1, 0, 0},
    {"-alpha on BMP:", "", 124, 32, 3, 0},
    {"-define bmp:subtype=RGB555 BMP:", "", 124, 16, 3, 9},  // 5 bits: steps of 255 / 31
    {"-define bmp:subtype=RGB565 BMP:", "", 124, 16, 3, 9},
};

struct JpegCase {
    const char* Options;  // cjpeg's
    uint8_t Marker;       // a marker the file must hold: its frame type, or restart intervals
    bool Grey;
    int Tolerance;
};

constexpr uint8_t kBaseline = 0xC0, kProgressive = 0xC2, kArithmetic = 0xC9, kRestartInterval = 0xDD;
const JpegCase kJpegCases[] = {
    {"-quality 95", kBaseline, false, 6},  // 4:2:0
    {"-quality 95 -sample 1x1", kBaseline, false, 4},
    {"-quality 95 -progressive", kProgressive, false, 6},
    {"-quality 95 -arithmetic", kArithmetic, false, 6},
    {"-quality 95 -grayscale", kBaseline, true, 4},
    {"-quality 95 -restart 1B", kRestartInterval, false, 6},
    {"-quality 95 -optimize", kBaseline, false, 6},
    {"-quality 95 -progressive -arithmetic -sample 1x1", 0xCA, false, 4},
};

class ToolFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlatformTesting::CaptureDialogs(&FDialogs);
        FKnown = FDir.Write("known.ppm", Ppm(KnownPicture()));
    }
    void TearDown() override { PlatformTesting::CaptureDialogs(nullptr); }

    // Loads Path through LoadTexture and compares it with Expected, channel by channel.
    void ExpectPicture(const std::string& Path, const Picture& Expected, int Tolerance) {
        SaveSeed(Path);
        FDialogs.clear();
        int32_t width = 0, height = 0;
        std::unique_ptr<uint32_t[]> block(LoadTexture(Path, width, height));
        ASSERT_NE(block, nullptr) << (FDialogs.empty() ? "" : FDialogs[0].Text);
        ASSERT_EQ(width, Expected.Width);
        ASSERT_EQ(height, Expected.Height);
        const auto* bytes = reinterpret_cast<const uint8_t*>(block.get());
        int worst = 0;
        for (size_t i = 0; i < Expected.Rgb.size() / 3; ++i) {
            for (size_t c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(bytes[4 * i + c] - Expected.Rgb[3 * i + c]));
            ASSERT_EQ(bytes[4 * i + 3], 0xFF);
        }
        EXPECT_LE(worst, Tolerance);
    }

    TempDir FDir;
    std::string FKnown;
    std::vector<PlatformTesting::DialogRecord> FDialogs;
};

TEST_F(ToolFilesTest, ImageMagickBmpFilesLoadAsTheKnownPicture) {
    for (const BmpCase& c : kBmpCases) {
        SCOPED_TRACE(c.Options);
        const std::string path = FDir.Path() + "/magick.bmp";
        RunTool("convert " + FKnown + " " + c.Options + path);  // the options end in the format
        const Bytes file = ReadAll(path);
        ASSERT_GE(file.size(), 30u);
        EXPECT_EQ(U32(file, 14), c.HeaderSize);
        EXPECT_EQ(file[c.HeaderSize == 12 ? 24 : 28], c.BitCount);
        if (c.HeaderSize > 12) {
            EXPECT_EQ(U32(file, 30), c.Compression);
        }

        Picture expected = KnownPicture();
        if (*c.Reduction) {
            RunTool("convert " + FKnown + " " + c.Reduction + " ppm:" + FDir.Path() + "/reduced.ppm");
            expected = ReadPnm(FDir.Path() + "/reduced.ppm");
        }
        ExpectPicture(path, expected, c.Tolerance);
    }
}

// 16 bits in bit fields with a 40-byte header and no masks after it: convert writes 5-5-5 and
// 5-6-5 alike so, and nothing in the file tells them apart. Refused, with the usual dialog.
TEST_F(ToolFilesTest, ImageMagicksSixteenBitFilesWithoutMasksAreRefused) {
    for (const char* subtype : {"RGB555", "RGB565"}) {
        SCOPED_TRACE(subtype);
        const std::string path = FDir.Path() + "/ambiguous.bmp";
        RunTool("convert " + FKnown + " -define bmp:subtype=" + subtype + " BMP3:" + path);
        const Bytes file = ReadAll(path);
        ASSERT_GE(file.size(), 54u);
        ASSERT_EQ(U32(file, 10), 54u);  // the pixels right after the header
        ASSERT_EQ(U32(file, 30), 3u);
        SaveSeed(path);
        FDialogs.clear();
        int32_t width = -7, height = -7;
        EXPECT_EQ(LoadTexture(path, width, height), nullptr);
        ASSERT_EQ(FDialogs.size(), 1u);
        EXPECT_EQ(FDialogs[0].Text, "Brak pliku tekstury " + path);
    }
}

TEST_F(ToolFilesTest, CjpegFilesLoadAsTheKnownPicture) {
    const Picture known = KnownPicture();
    Picture grey = known;
    for (size_t i = 0; i < grey.Rgb.size(); i += 3) {
        const double luma = 0.299 * known.Rgb[i] + 0.587 * known.Rgb[i + 1] + 0.114 * known.Rgb[i + 2];
        grey.Rgb[i] = grey.Rgb[i + 1] = grey.Rgb[i + 2] = static_cast<uint8_t>(luma + 0.5);
    }
    for (const JpegCase& c : kJpegCases) {
        SCOPED_TRACE(c.Options);
        const std::string path = FDir.Path() + "/cjpeg.jpg";
        RunTool(std::string("cjpeg ") + c.Options + " -outfile " + path + " " + FKnown);
        const Bytes file = ReadAll(path);
        bool marked = false;
        for (size_t i = 0; i + 1 < file.size(); ++i) marked = marked || (file[i] == 0xFF && file[i + 1] == c.Marker);
        EXPECT_TRUE(marked) << "no marker 0xFF" << std::hex << int(c.Marker);
        ExpectPicture(path, c.Grey ? grey : known, c.Tolerance);
    }
}

}  // namespace
