// LoadTexture: which reader a name takes, the dialog and untouched size on failure, files that
// are not regular, the RGBA block it returns for every BMP encoding and for JPEG, and a table
// of damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "Teksturowanie.h"
#include "image_files.h"
#include "graphics.h"
#include "platform_testing.h"
#include "seeds.h"

using namespace ImageFiles;

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kBlack = 0;
constexpr int32_t kUntouched = -7;

// A 3 x 2 24-bit file: red, green, blue over 0x123456, white, black.
Bmp Rgb24() {
    Bmp bmp;
    bmp.Width = 3;
    bmp.Height = 2;
    bmp.Pixels =
        PadRows({{0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0, 0, 0}, {0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0}});
    return bmp;
}
const std::vector<uint32_t> kRgb24Colors = {kRed, kGreen, kBlue, 0x123456, kWhite, kBlack};

// Red rising to the right, green downwards, blue fixed: a JPEG whose rows and columns differ.
JpegSource Gradient(int Width, int Height) {
    JpegSource jpeg;
    jpeg.Width = Width;
    jpeg.Height = Height;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            jpeg.Samples.insert(jpeg.Samples.end(), {static_cast<uint8_t>(255 * x / Width),
                                                     static_cast<uint8_t>(255 * y / Height), 96});
    return jpeg;
}

class LoadTextureTest : public ::testing::Test {
protected:
    void SetUp() override { PlatformTesting::CaptureDialogs(&FDialogs); }
    void TearDown() override { PlatformTesting::CaptureDialogs(nullptr); }

    struct Loaded {
        std::unique_ptr<uint32_t[]> Block;
        int32_t Width = kUntouched;
        int32_t Height = kUntouched;
    };

    Loaded Load(const std::string& Path) {
        SaveSeed(Path);
        FDialogs.clear();
        Loaded out;
        out.Block.reset(LoadTexture(Path, out.Width, out.Height));
        return out;
    }

    // The block as 0xRRGGBB values, checking that every pixel's bytes end in 255.
    static std::vector<uint32_t> Colors(const Loaded& Image) {
        std::vector<uint32_t> colors;
        const auto* bytes = reinterpret_cast<const uint8_t*>(Image.Block.get());
        for (size_t i = 0; i < size_t(Image.Width) * size_t(Image.Height); ++i, bytes += 4) {
            EXPECT_EQ(bytes[3], 0xFF) << "alpha of pixel " << i;
            colors.push_back(uint32_t(bytes[0]) << 16 | uint32_t(bytes[1]) << 8 | bytes[2]);
        }
        return colors;
    }

    void ExpectLoaded(const std::string& Path, int Width, int Height, const std::vector<uint32_t>& Expected) {
        const Loaded image = Load(Path);
        ASSERT_NE(image.Block, nullptr) << (FDialogs.empty() ? "" : FDialogs[0].Text);
        EXPECT_TRUE(FDialogs.empty());
        EXPECT_EQ(image.Width, Width);
        EXPECT_EQ(image.Height, Height);
        EXPECT_EQ(Colors(image), Expected);
    }

    // One dialog naming the file as given, no block, width and height as they were.
    void ExpectRejected(const std::string& Path) {
        const Loaded image = Load(Path);
        EXPECT_EQ(image.Block, nullptr);
        EXPECT_EQ(image.Width, kUntouched);
        EXPECT_EQ(image.Height, kUntouched);
        ASSERT_EQ(FDialogs.size(), 1u);
        EXPECT_EQ(FDialogs[0].What, PlatformTesting::DialogRecord::Kind::Message);
        EXPECT_EQ(FDialogs[0].Text, "Brak pliku tekstury " + Path);
    }

    TempDir FDir;
    std::vector<PlatformTesting::DialogRecord> FDialogs;
};

// The name alone picks the reader: a JPEG loads only under a JPEG name, a BMP under any other.
TEST_F(LoadTextureTest, NameChoosesTheReader) {
    std::filesystem::create_directory(FDir.Path() + "/photos.jpg");
    const Bytes jpeg = EncodeJpeg(Gradient(8, 8));
    const Bytes bmp = BuildBmp(Rgb24());
    const struct {
        const char* Name;
        bool JpegPath;
    } cases[] = {
        {"wood.jpg", true},         {"wood.jpe", true},   {"wood.jpeg", true},  {"old.photo.jpeg", true},
        {"wood.JPG", false},        {"wood.Jpeg", false}, {"wood.jfif", false}, {"wood.bmp", false},
        {"wood.", false},           {"wood", false},      {"wood.dat", false},  {"wood.jpg.bak", false},
        {"photos.jpg/wood", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = FDir.Write(c.Name, jpeg);
        if (c.JpegPath) {
            ASSERT_NE(Load(path).Block, nullptr);
        } else {
            ExpectRejected(path);
        }
        FDir.Write(c.Name, bmp);
        if (c.JpegPath) {
            ExpectRejected(path);
        } else {
            ExpectLoaded(path, 3, 2, kRgb24Colors);
        }
    }
}

TEST_F(LoadTextureTest, MissingFileGivesOneDialogAndLeavesTheSize) {
    ExpectRejected(FDir.Path() + "/Nefryt.bmp");
    ExpectRejected(FDir.Path() + "/Nefryt.jpg");
    ExpectRejected("Nefryt-that-is-not-here.bmp");
}

// Only regular files are read, and nothing waits for a writer: a FIFO whose writer stands
// ready with a good picture, a pipe holding one (bash's <(...)), a socket, a directory and
// devices all give the dialog; a symlink to a good file loads.
TEST_F(LoadTextureTest, RefusesWhatIsNotARegularFile) {
    const Bytes bmp = BuildBmp(Rgb24());
    const Bytes jpeg = EncodeJpeg(Gradient(8, 8));

    // A writer that opens its end (which waits for a reader) and sends the whole file. A loader
    // that opens the FIFO meets it and gets the picture; one that refuses never does, and the
    // writer is let through afterwards by a reader that does not wait.
    auto fifo = [&](const std::string& Name, const Bytes& Data) {
        SCOPED_TRACE(Name);
        const std::string path = FDir.Path() + "/" + Name;
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        std::thread writer([&] {
            const int fd = open(path.c_str(), O_WRONLY);
            if (fd < 0) return;
            EXPECT_EQ(write(fd, Data.data(), Data.size()), static_cast<ssize_t>(Data.size()));
            close(fd);
        });
        ExpectRejected(path);
        const int release = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        writer.join();
        close(release);
    };
    fifo("fifo.bmp", bmp);
    fifo("fifo.jpg", jpeg);

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], bmp.data(), bmp.size()), static_cast<ssize_t>(bmp.size()));
    close(ends[1]);
    ExpectRejected("/proc/self/fd/" + std::to_string(ends[0]));
    close(ends[0]);

    const std::string socketPath = FDir.Path() + "/socket.bmp";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ExpectRejected(socketPath);
    close(listener);

    std::filesystem::create_directory(FDir.Path() + "/folder.bmp");
    ExpectRejected(FDir.Path() + "/folder.bmp");
    for (const char* device : {"/dev/zero", "/dev/urandom", "/dev/null"}) {
        const std::string link = FDir.Path() + "/Nefryt" + std::filesystem::path(device).filename().string() + ".bmp";
        std::filesystem::create_symlink(device, link);
        ExpectRejected(link);
    }
    FDir.Write("good.bmp", bmp);
    std::filesystem::create_symlink(FDir.Path() + "/good.bmp", FDir.Path() + "/link.bmp");
    ExpectLoaded(FDir.Path() + "/link.bmp", 3, 2, kRgb24Colors);
}

// Blue 0x56, green 0x34, red 0x12 and any fourth byte become 0x12, 0x34, 0x56, 0xFF in memory.
TEST_F(LoadTextureTest, SwapsRedAndBlueAndMakesAlphaOpaque) {
    Bmp bmp;
    bmp.Width = 4;
    bmp.Height = 1;
    bmp.BitCount = 32;
    bmp.Pixels = {0x56, 0x34, 0x12, 0x00, 0x56, 0x34, 0x12, 0x01,
                  0x56, 0x34, 0x12, 0x80, 0x56, 0x34, 0x12, 0xFF};
    const Loaded image = Load(FDir.Write("pixel.bmp", BuildBmp(bmp)));
    ASSERT_NE(image.Block, nullptr);
    const uint8_t expected[4] = {0x12, 0x34, 0x56, 0xFF};
    for (size_t x = 0; x < 4; ++x) EXPECT_EQ(std::memcmp(&image.Block[x], expected, 4), 0) << "pixel " << x;
}

TEST_F(LoadTextureTest, RowsComeFromTheTopInEitherStorageOrder) {
    Bmp bottomUp;
    bottomUp.Width = bottomUp.Height = 2;
    // Stored bottom row first: bottom-left blue, bottom-right white; top-left red, top-right green.
    bottomUp.Pixels = PadRows({{0xFF, 0, 0, 0xFF, 0xFF, 0xFF}, {0, 0, 0xFF, 0, 0xFF, 0}});
    const std::vector<uint32_t> order = {kRed, kGreen, kBlue, kWhite};
    ExpectLoaded(FDir.Write("bottom-up.bmp", BuildBmp(bottomUp)), 2, 2, order);

    Bmp topDown = bottomUp;
    topDown.Height = -2;
    topDown.Pixels = PadRows({{0, 0, 0xFF, 0, 0xFF, 0}, {0xFF, 0, 0, 0xFF, 0xFF, 0xFF}});
    ExpectLoaded(FDir.Write("top-down.bmp", BuildBmp(topDown)), 2, 2, order);
}

// Drawing the source on the working bitmap copies it: a pixel with alpha below 255 keeps
// its colour (a blend onto the black bitmap would darken it), and the block is opaque.
TEST_F(LoadTextureTest, TransparentPixelsKeepTheirColour) {
    Bmp bmp;
    bmp.Width = 3;
    bmp.Height = 1;
    bmp.BitCount = 32;
    bmp.Compression = 3;
    bmp.HeaderSize = 124;
    bmp.Masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    bmp.Pixels = {0x56, 0x34, 0x12, 0x00, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0xFF, 0x00, 0x01};
    ExpectLoaded(FDir.Write("alpha.bmp", BuildBmp(bmp)), 3, 1, {0x123456, kWhite, kGreen});
}

// Every encoding the BMP reader takes, each as a small image with padded rows.
TEST_F(LoadTextureTest, DecodesEveryBmpEncoding) {
    struct Case {
        const char* Name;
        Bmp File;
        std::vector<uint32_t> Expected;  // rows from the top
    };
    auto file = [](int32_t Width, int32_t Height, uint16_t Bits, uint32_t Compression, Bytes Pixels) {
        Bmp bmp;
        bmp.Width = Width;
        bmp.Height = Height;
        bmp.BitCount = Bits;
        bmp.Compression = Compression;
        bmp.Pixels = std::move(Pixels);
        return bmp;
    };
    std::vector<Case> cases;
    // Rows below are given bottom row first, as stored.
    cases.push_back(
        {"1 bit", file(3, 2, 1, 0, PadRows({{0xC0}, {0x40}})), {kRed, kBlue, kRed, kBlue, kBlue, kRed}});
    cases.back().File.Palette = {kRed, kBlue};
    cases.push_back(cases.back());
    cases.back().Name = "1 bit, OS/2 header";
    cases.back().File.HeaderSize = 12;
    cases.push_back({"4 bits",
                     file(3, 2, 4, 0, PadRows({{0x20, 0x10}, {0x01, 0x20}})),
                     {kRed, kGreen, kBlue, kBlue, kRed, kGreen}});
    cases.back().File.Palette = {kRed, kGreen, kBlue};
    cases.push_back({"8 bits",
                     file(3, 2, 8, 0, PadRows({{0, 1, 2}, {3, 2, 1}})),
                     {kWhite, kBlue, kGreen, kRed, kGreen, kBlue}});
    cases.back().File.Palette = {kRed, kGreen, kBlue, kWhite};
    // 5 bits of 16 scale to 16 * 255 / 31 = 132 (0x84).
    cases.push_back(
        {"16 bits 5-5-5",
         file(3, 2, 16, 0, PadRows({{0x10, 0x42, 0xFF, 0x7F, 0, 0}, {0, 0x7C, 0xE0, 0x03, 0x1F, 0}})),
         {kRed, kGreen, kBlue, 0x848484, kWhite, kBlack}});
    // 6 bits of 32 scale to 32 * 255 / 63 = 130 (0x82).
    cases.push_back(
        {"16 bits 5-6-5 bit fields",
         file(3, 2, 16, 3, PadRows({{0x10, 0x84, 0xFF, 0xFF, 0, 0}, {0, 0xF8, 0xE0, 0x07, 0x1F, 0}})),
         {kRed, kGreen, kBlue, 0x848284, kWhite, kBlack}});
    cases.back().File.Masks = {0xF800, 0x07E0, 0x001F};
    cases.push_back(cases.back());
    cases.back().Name = "16 bits 5-6-5 bit fields, masks in a 52-byte header";
    cases.back().File.HeaderSize = 52;
    cases.push_back({"24 bits", Rgb24(), kRgb24Colors});
    cases.push_back({"32 bits",
                     file(3, 2, 32, 0, {0x56, 0x34, 0x12, 0x00, 0xFF, 0xFF, 0xFF, 0x80, 0,    0, 0, 0xFF,  //
                                        0,    0,    0xFF, 0x00, 0,    0xFF, 0,    0x00, 0xFF, 0, 0, 0x00}),
                     {kRed, kGreen, kBlue, 0x123456, kWhite, kBlack}});
    cases.push_back({"32 bits, bit fields in red-green-blue-alpha order",
                     file(3, 2, 32, 3, {0x12, 0x34, 0x56, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0,    0xFF,  //
                                        0xFF, 0,    0,    0xFF, 0,    0xFF, 0,    0xFF, 0, 0, 0xFF, 0xFF}),
                     {kRed, kGreen, kBlue, 0x123456, kWhite, kBlack}});
    cases.back().File.HeaderSize = 124;
    cases.back().File.Masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
    for (uint32_t header : {56u, 108u}) {
        cases.push_back(cases.back());
        cases.back().Name = header == 56 ? "the same in a 56-byte header" : "the same in a V4 header";
        cases.back().File.HeaderSize = header;
    }
    // Bottom row: a run of four; middle: a literal run of three, then a run of one; top: a
    // move to x = 2, one pixel, end of bitmap. Skipped pixels are black.
    cases.push_back(
        {"RLE8",
         file(4, 3, 8, 1, {4, 1, 0, 0,                    //
                           0, 3, 0, 1, 2, 0, 1, 0, 0, 0,  //
                           0, 2, 2, 0, 1, 2, 0, 1}),
         {kBlack, kBlack, kBlue, kBlack, kRed, kGreen, kBlue, kRed, kGreen, kGreen, kGreen, kGreen}});
    cases.back().File.Palette = {kRed, kGreen, kBlue};
    // Bottom row: five pixels alternating indices 1 and 2; top: a literal run 0, 1, 2, then
    // two pixels of index 0.
    cases.push_back({"RLE4",
                     file(5, 2, 4, 2, {5, 0x12, 0, 0, 0, 3, 0x01, 0x20, 2, 0x00, 0, 1}),
                     {kRed, kGreen, kBlue, kRed, kRed, kGreen, kBlue, kGreen, kBlue, kGreen}});
    cases.back().File.Palette = {kRed, kGreen, kBlue};

    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ExpectLoaded(FDir.Write("depth.bmp", BuildBmp(c.File)), c.File.Width, std::abs(c.File.Height),
                     c.Expected);
    }
}

// What other readers take as well: a palette longer than the pixels can index (its first
// entries count), 2-bit palettes, OS/2 2.x headers of 16 and 64 bytes and bit fields with an
// alpha mask (compression 6). Each file is made from one picture and must give it back.
TEST_F(LoadTextureTest, ReadsTheBmpFilesOtherReadersTake) {
    const int width = 5, height = 3;
    const std::vector<uint32_t> picture = {kRed,  kGreen, kBlue,  kWhite, kRed,    // rows from the top
                                           kBlue, kRed,   kGreen, kBlue,  kWhite,  //
                                           kBlue, kWhite, kGreen, kRed,   kGreen};
    const std::vector<uint32_t> colors = {kRed, kGreen, kBlue, kWhite};
    // A file of the picture, its rows stored bottom row first, each made by Row.
    auto file = [&](uint16_t Bits, const std::function<Bytes(const uint32_t* Row)>& Row) {
        Bmp bmp;
        bmp.Width = width;
        bmp.Height = height;
        bmp.BitCount = Bits;
        std::vector<Bytes> rows;
        for (int y = height - 1; y >= 0; --y) rows.push_back(Row(&picture[size_t(y * width)]));
        bmp.Pixels = PadRows(rows);
        return bmp;
    };
    // Palette indices of Bits bits, the leftmost pixel in the highest bits; the palette is the
    // four colours (one bit holds the first two: the others become them), then black up to
    // Entries.
    auto indexed = [&](uint16_t Bits, size_t Entries) {
        Bmp bmp = file(Bits, [&](const uint32_t* Row) {
            Bytes out((size_t(width) * Bits + 7) / 8, 0);
            for (size_t x = 0; x < size_t(width); ++x) {
                const auto index = size_t(std::find(colors.begin(), colors.end(), Row[x]) - colors.begin()) % (1u << Bits);
                out[x * Bits / 8] |= static_cast<uint8_t>(index << (8 - Bits - x * Bits % 8));
            }
            return out;
        });
        bmp.Palette = colors;
        bmp.Palette.resize(Entries, kBlack);
        return bmp;
    };
    auto rgb = [&] {
        return file(24, [&](const uint32_t* Row) {
            Bytes out;
            for (int x = 0; x < width; ++x) out.insert(out.end(), {uint8_t(Row[x]), uint8_t(Row[x] >> 8), uint8_t(Row[x] >> 16)});
            return out;
        });
    };
    // Words under red, green, blue and alpha masks (compression 6), alpha a quarter.
    auto alphaMasked = [&](uint16_t Bits, std::vector<uint32_t> Masks, uint32_t Header) {
        Bmp bmp = file(Bits, [&](const uint32_t* Row) {
            Bytes out;
            for (int x = 0; x < width; ++x) {
                const uint32_t channels[4] = {Row[x] >> 16 & 0xFF, Row[x] >> 8 & 0xFF, Row[x] & 0xFF, 0x40};
                uint32_t word = 0;
                for (size_t c = 0; c < 4; ++c)
                    word |= channels[c] >> (8 - __builtin_popcount(Masks[c])) << __builtin_ctz(Masks[c]);
                for (int i = 0; i < Bits / 8; ++i) out.push_back(static_cast<uint8_t>(word >> (8 * i)));
            }
            return out;
        });
        bmp.Compression = 6;
        bmp.Masks = std::move(Masks);
        bmp.HeaderSize = Header;
        return bmp;
    };
    auto os2 = [](Bmp File, uint32_t Header) {
        File.HeaderSize = Header;
        return File;
    };
    const std::vector<std::pair<std::string, Bmp>> cases = {
        {"2 bits", indexed(2, 4)},
        {"4 bits, 20 palette entries", indexed(4, 20)},
        {"8 bits, 300 palette entries", indexed(8, 300)},
        {"alpha bit fields after a 40-byte header", alphaMasked(32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 40)},
        {"alpha bit fields, 16 bits, another order", alphaMasked(16, {0xF00, 0xF, 0xF000, 0xF0}, 40)},
        {"alpha bit fields, the alpha mask after a 52-byte header", alphaMasked(32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 52)},
        {"alpha bit fields in a V5 header", alphaMasked(32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 124)},
        {"OS/2 2.x, 16-byte header, 1 bit of two colours", os2(indexed(1, 2), 16)},
        {"OS/2 2.x, 16-byte header, 8 bits", os2(indexed(8, 256), 16)},
        {"OS/2 2.x, 16-byte header, 24 bits", os2(rgb(), 16)},
        {"OS/2 2.x, 64-byte header, 4 bits", os2(indexed(4, 4), 64)},
        {"OS/2 2.x, 64-byte header, 24 bits", os2(rgb(), 64)},
    };
    for (const auto& [name, bmp] : cases) {
        SCOPED_TRACE(name);
        std::vector<uint32_t> expected = picture;
        if (bmp.BitCount == 1)
            for (uint32_t& color : expected) color = color == kRed || color == kBlue ? kRed : kGreen;
        ExpectLoaded(FDir.Write("other.bmp", BuildBmp(bmp)), width, height, expected);
    }
}

// A JPEG decodes to what libjpeg gives at full size with accurate DCT and fancy upsampling,
// for 4:2:0 colour (odd sizes), progressive and grey-scale files.
TEST_F(LoadTextureTest, JpegMatchesTheLibrarysBestDecode) {
    JpegSource progressive = Gradient(40, 24);
    progressive.Progressive = true;
    JpegSource grey;
    grey.Width = 17;
    grey.Height = 9;
    grey.Components = 1;
    for (int i = 0; i < grey.Width * grey.Height; ++i) grey.Samples.push_back(static_cast<uint8_t>(i * 7));
    const struct {
        const char* Name;
        JpegSource Source;
    } cases[] = {{"baseline", Gradient(37, 23)}, {"progressive", progressive}, {"grey", grey}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const Bytes file = EncodeJpeg(c.Source);
        const DecodedJpeg reference = DecodeJpeg(file, JCS_EXT_RGBA);
        const Loaded image = Load(FDir.Write("image.jpg", file));
        ASSERT_NE(image.Block, nullptr);
        ASSERT_EQ(image.Width, c.Source.Width);
        ASSERT_EQ(image.Height, c.Source.Height);
        EXPECT_EQ(
            std::memcmp(image.Block.get(), reference.Pixels.get(), size_t(image.Width) * size_t(image.Height) * 4),
            0);
    }
}

void Patch32(Bytes& File, size_t Offset, uint32_t Value) {
    for (size_t i = 0; i < 4; ++i) File[Offset + i] = static_cast<uint8_t>(Value >> (8 * i));
}

// The entropy-coded data of a baseline JPEG: from after the start-of-scan segment to the end marker.
size_t ScanStart(const Bytes& Jpeg) {
    for (size_t i = 0; i + 3 < Jpeg.size(); ++i)
        if (Jpeg[i] == 0xFF && Jpeg[i + 1] == 0xDA) return i + 2 + static_cast<size_t>(Jpeg[i + 2] << 8 | Jpeg[i + 3]);
    throw std::runtime_error("no start of scan");
}

// Damaged, lying, foreign and odd files: each gives the dialog and no block, or, where a
// careful reader can decode it, the picture it holds; never a crash or a read of memory that
// was not written (the sanitizer build runs this too).
TEST_F(LoadTextureTest, DamagedFilesGiveTheDialogOrTheirPicture) {
    struct Case {
        std::string Name;
        Bytes Data;
        int Width = 0;  // 0: refused
        std::vector<uint32_t> Expected = {};
    };
    std::vector<Case> cases;
    auto bmp = [&](const std::string& Name, const Bmp& File) { cases.push_back({Name, BuildBmp(File)}); };
    auto loads = [&](const std::string& Name, const Bmp& File, std::vector<uint32_t> Expected) {
        cases.push_back({Name, BuildBmp(File), File.Width, std::move(Expected)});
    };
    auto rleFile = [](int32_t Width, int32_t Height, uint16_t Bits, Bytes Codes) {
        Bmp file;
        file.Width = Width;
        file.Height = Height;
        file.BitCount = Bits;
        file.Compression = Bits == 8 ? 1 : 2;
        file.Palette = {kRed, kGreen};
        file.Pixels = std::move(Codes);
        return file;
    };
    auto rle8 = [&](const std::string& Name, int32_t Width, int32_t Height, Bytes Codes) {
        bmp(Name, rleFile(Width, Height, 8, std::move(Codes)));
    };
    // One row of 16- or 32-bit pixels under the given red, green and blue masks.
    auto bitfields = [](uint16_t Bits, std::vector<uint32_t> Masks, const std::vector<uint32_t>& Words) {
        Bmp file;
        file.Width = static_cast<int32_t>(Words.size());
        file.Height = 1;
        file.BitCount = Bits;
        file.Compression = 3;
        file.Masks = std::move(Masks);
        Bytes row;
        for (uint32_t word : Words)
            for (int i = 0; i < Bits / 8; ++i) row.push_back(static_cast<uint8_t>(word >> (8 * i)));
        file.Pixels = PadRows({row});
        return file;
    };
    const Bytes good = BuildBmp(Rgb24());
    Bmp eightBit;
    eightBit.Width = 3;
    eightBit.Height = 1;
    eightBit.BitCount = 8;
    eightBit.Palette = {kRed, kGreen, kBlue, kWhite};
    eightBit.Pixels = PadRows({{0, 1, 2}});

    cases.push_back({"empty.bmp", {}});
    cases.push_back({"short-file-header.bmp", Bytes(good.begin(), good.begin() + 10)});
    cases.push_back({"short-info-header.bmp", Bytes(good.begin(), good.begin() + 14 + 20)});
    const Bytes withPalette = BuildBmp(eightBit);
    cases.push_back({"short-palette.bmp", Bytes(withPalette.begin(), withPalette.begin() + 14 + 40 + 6)});
    cases.push_back({"short-pixels.bmp", Bytes(good.begin(), good.end() - 1)});
    cases.push_back({"no-pixels.bmp", Bytes(good.begin(), good.begin() + 14 + 40)});
    Bytes farOffset = good;
    Patch32(farOffset, 10, 0xFFFFFF00);
    cases.push_back({"offset-past-the-end.bmp", farOffset});
    Bytes insideHeaders = good;
    Patch32(insideHeaders, 10, 20);
    cases.push_back({"offset-inside-the-headers.bmp", insideHeaders});

    const struct {
        const char* Name;
        int32_t Width, Height;
    } sizes[] = {{"zero-width.bmp", 0, 2},
                 {"negative-width.bmp", -3, 2},
                 {"zero-height.bmp", 3, 0},
                 {"lowest-height.bmp", 3, INT32_MIN},
                 {"absurd-size.bmp", INT32_MAX, INT32_MAX},
                 {"taller-than-its-data.bmp", 3, 1 << 20}};
    for (const auto& s : sizes) {
        Bmp file = Rgb24();
        file.Width = s.Width;
        file.Height = s.Height;
        bmp(s.Name, file);
    }
    // A good file with a field or a few changed.
    const Bmp rgb24 = Rgb24();
    const struct {
        const char* Name;
        const Bmp& From;
        std::function<void(Bmp&)> Change;
    } changes[] = {
        {"seven-bits.bmp", rgb24, [](Bmp& F) { F.BitCount = 7; }},
        {"two-planes.bmp", rgb24, [](Bmp& F) { F.Planes = 2; }},
        {"embedded-jpeg.bmp", rgb24, [](Bmp& F) { F.Compression = 4; }},  // JPEG inside a BMP
        {"rle8-at-24-bits.bmp", rgb24, [](Bmp& F) { F.Compression = 1; }},
        {"unknown-header.bmp", rgb24, [](Bmp& F) { F.HeaderSize = 20; }},
        {"embedded-png.bmp", rgb24, [](Bmp& F) { F.Compression = 5; }},  // PNG inside a BMP
        {"64-bit-pixels.bmp", rgb24,
         [](Bmp& F) {
             F.BitCount = 64;
             F.Pixels = Bytes(3 * 2 * 8, 0x40);
         }},
        {"os2-huffman.bmp", eightBit,
         [](Bmp& F) {
             F.HeaderSize = 64;
             F.BitCount = 1;
             F.Compression = 3;  // OS/2 2.x: Huffman 1D
         }},
        {"os2-rle24.bmp", rgb24,
         [](Bmp& F) {
             F.HeaderSize = 64;
             F.Compression = 4;  // OS/2 2.x: RLE24
         }},
        {"2-bit-index-beyond-palette.bmp", eightBit,
         [](Bmp& F) {
             F.BitCount = 2;
             F.Palette.resize(2);
             F.Pixels = PadRows({{0x1B}});  // indices 0, 1, 2
         }},
        {"rle-at-2-bits.bmp", eightBit,
         [](Bmp& F) {
             F.BitCount = 2;
             F.Compression = 1;
         }},
        {"index-beyond-palette.bmp", eightBit, [](Bmp& F) { F.Palette.resize(2); }},
        {"mask-with-gaps.bmp", eightBit,
         [](Bmp& F) {
             F.BitCount = 16;
             F.Compression = 3;
             F.Palette.clear();
             F.Masks = {0x0F0F, 0x00F0, 0xF000};
             F.Pixels = PadRows({Bytes(6)});
         }},
    };
    for (const auto& c : changes) {
        Bmp file = c.From;
        c.Change(file);
        bmp(c.Name, file);
    }

    // A zero mask is a channel that is always 0 (it once divided by zero); masks of the whole
    // word, of the top bit alone or above a 16-bit pixel's bits scale like any other.
    loads("zero-red-mask-16.bmp", bitfields(16, {0, 0x07E0, 0x001F}, {0xFFFF, 0x07E0}), {0x00FFFF, kGreen});
    loads("zero-masks-32.bmp", bitfields(32, {0, 0, 0}, {0xFFFFFFFF}), {kBlack});
    loads("zero-green-mask-32.bmp", bitfields(32, {0xFF0000, 0, 0xFF}, {0xFFFFFFFF, 0x0000FF00}),
          {0xFF00FF, kBlack});
    loads("whole-word-mask-32.bmp", bitfields(32, {0xFFFFFFFF, 0, 0}, {0x80000000, 0x7FFFFFFF}),
          {0x800000, 0x7F0000});
    loads("top-bit-mask-32.bmp", bitfields(32, {0x80000000, 0x1, 0}, {0x80000000, 0x1}), {kRed, kGreen});
    loads("masks-above-16-bits.bmp", bitfields(16, {0xFFFF0000, 0xFF00, 0xFF}, {0xFFFF}), {0x00FFFF});
    // Pixels right after a 40-byte header: no masks, so the layout (5-5-5 or 5-6-5) is unknown.
    Bmp noMasks = bitfields(16, {}, {0xFFFF});
    bmp("bitfields-without-masks-16.bmp", noMasks);
    noMasks = bitfields(32, {}, {0xFFFFFFFF});
    bmp("bitfields-without-masks-32.bmp", noMasks);
    // With alpha the fourth mask is missing too: three masks, then the pixels.
    noMasks = bitfields(32, {0xFF0000, 0xFF00, 0xFF}, {0xFFFFFFFF});
    noMasks.Compression = 6;
    bmp("alpha-bitfields-without-alpha-mask.bmp", noMasks);

    // Runs past a row's end are clipped there (some writers run into the padding); a run
    // below the last row fails.
    loads("rle-run-overruns-its-row.bmp", rleFile(3, 1, 8, {4, 0, 0, 1}), {kRed, kRed, kRed});
    loads("rle-literal-overruns-its-row.bmp", rleFile(3, 1, 8, {0, 4, 0, 1, 0, 1, 0, 1}), {kRed, kGreen, kRed});
    loads("rle4-run-overruns-its-row.bmp", rleFile(3, 1, 4, {4, 0x01, 0, 1}), {kRed, kGreen, kRed});
    loads("rle-runs-after-the-clip.bmp", rleFile(2, 2, 8, {3, 1, 2, 0, 0, 0, 2, 1, 0, 1}),
          {kGreen, kGreen, kGreen, kGreen});
    rle8("rle-rows-overrun-the-image.bmp", 2, 1, {2, 0, 0, 0, 1, 0, 0, 1});
    rle8("rle-move-leaves-the-image.bmp", 3, 2, {0, 2, 4, 0, 0, 1});
    rle8("rle-index-beyond-palette.bmp", 3, 1, {3, 5, 0, 1});
    rle8("rle-without-end.bmp", 3, 2, {3, 0, 0, 0});
    rle8("rle-top-down.bmp", 3, -1, {3, 0, 0, 1});
    // The codes are fine, but 8193 x 8192 pixels take more than 256 MiB.
    rle8("beyond-the-limit.bmp", 8193, 8192, {0, 1});
    bmp("rle4-run-below-the-last-row.bmp", rleFile(3, 1, 4, {3, 0x01, 0, 0, 3, 0x01, 0, 1}));

    const Bytes jpeg = EncodeJpeg(Gradient(64, 48));
    cases.push_back({"cut-short.jpg", Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2))});
    cases.push_back({"start-marker-only.jpg", Bytes(jpeg.begin(), jpeg.begin() + 2)});
    // Bytes before the end marker only warn, and every pixel is there: the file loads.
    std::vector<uint32_t> gradient;
    const DecodedJpeg reference = DecodeJpeg(jpeg, JCS_EXT_RGBA);
    for (size_t i = 0; i < 64 * 48; ++i) {
        const uint32_t p = reference.Pixels[i];
        gradient.push_back((p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF));
    }
    Bytes extraneous = jpeg;
    extraneous.insert(extraneous.end() - 2, {0x12, 0x34, 0x56});
    cases.push_back({"stray-bytes.jpg", extraneous, 64, gradient});
    // Warnings that cost pixels fail: an end marker inside the scan (premature end of the data
    // segment), all-ones bits where Huffman codes should be (corrupt entropy data).
    Bytes damaged = jpeg;
    const size_t scan = ScanStart(jpeg);
    damaged[scan + 40] = 0xFF;
    damaged[scan + 41] = 0xD9;
    cases.push_back({"end-marker-inside-the-scan.jpg", damaged});
    damaged = jpeg;
    for (size_t i = scan + 40; i < scan + 80; i += 2) damaged[i] = 0xFF, damaged[i + 1] = 0x00;
    cases.push_back({"all-ones-inside-the-scan.jpg", damaged});
    JpegSource huge;
    huge.Width = 8193;
    huge.Height = 8192;
    huge.Components = 1;
    huge.Samples.assign(static_cast<size_t>(huge.Width), 128);
    cases.push_back({"beyond-the-limit.jpg", EncodeJpeg(huge)});

    std::mt19937 random(5);
    Bytes noise(4096);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    cases.push_back({"random.bmp", noise});
    cases.push_back({"random.jpg", noise});
    noise[0] = 'B';
    noise[1] = 'M';
    cases.push_back({"random-after-signature.bmp", noise});
    noise[0] = 0xFF;
    noise[1] = 0xD8;
    cases.push_back({"random-after-signature.jpg", noise});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = FDir.Write(c.Name, c.Data);
        if (c.Width == 0) {
            ExpectRejected(path);
        } else {
            ExpectLoaded(path, c.Width, static_cast<int>(c.Expected.size()) / c.Width, c.Expected);
        }
    }
}

}  // namespace
