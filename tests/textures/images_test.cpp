// The platform's image classes on their own: rows through ScanLine, sizing, the canvas copy
// with clipping, what a failed load leaves behind, and large images read whole.
#include <gtest/gtest.h>

#include <algorithm>

#include "image_files.h"
#include "graphics.h"

using namespace ImageFiles;

namespace {

// A 32-bit file stored from the top whose pixels are the given words (bytes blue, green, red,
// fourth), which the bitmap keeps as they are.
Bmp Words(int32_t Width, int32_t Height, const std::vector<uint32_t>& Pixels) {
    Bmp bmp;
    bmp.Width = Width;
    bmp.Height = -Height;
    bmp.BitCount = 32;
    for (uint32_t word : Pixels)
        for (int i = 0; i < 4; ++i) bmp.Pixels.push_back(static_cast<uint8_t>(word >> (8 * i)));
    return bmp;
}

std::vector<uint32_t> Pixels(TBitmap& Bitmap) {
    std::vector<uint32_t> out;
    for (int y = 0; y < Bitmap.Height(); ++y) {
        const auto* row = static_cast<const uint32_t*>(Bitmap.ScanLine(y));
        out.insert(out.end(), row, row + Bitmap.Width());
    }
    return out;
}

class ImagesTest : public ::testing::Test {
protected:
    void Load(TGraphic& Graphic, const Bmp& File) {
        Graphic.LoadFromFile(FDir.Write("image.bmp", BuildBmp(File)));
    }
    TempDir FDir;
};

TEST_F(ImagesTest, ScanLineCountsRowsFromTheTopAndRefusesOthers) {
    TBitmap bitmap;
    EXPECT_THROW(bitmap.ScanLine(0), Exception);
    Load(bitmap, Words(2, 3, {1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Pixels(bitmap), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_THROW(bitmap.ScanLine(-1), Exception);
    EXPECT_THROW(bitmap.ScanLine(3), Exception);
}

TEST_F(ImagesTest, SizingGivesBlackPixelsAndRefusesTooLargeSizes) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    Load(bitmap, Words(2, 2, {1, 2, 3, 4}));
    bitmap.SetWidth(3);
    bitmap.SetHeight(4);
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_EQ(bitmap.Height(), 4);
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf32bit);
    EXPECT_EQ(Pixels(bitmap), std::vector<uint32_t>(12, 0));

    // 8193 x 8192 pixels take more than 256 MiB; the bitmap keeps its size.
    bitmap.SetHeight(8192);
    EXPECT_THROW(bitmap.SetWidth(8193), Exception);
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_THROW(bitmap.SetWidth(-1), Exception);
}

// Draw copies all four bytes of the source at (X, Y), clipped to the target, and leaves the
// rest of the target as it was.
TEST_F(ImagesTest, DrawCopiesTheSourceClippedToTheTarget) {
    TBitmap source, target;
    Load(source, Words(2, 2, {0x11223344, 0x55667788, 0x99AABBCC, 0x00DDEEFF}));
    const uint32_t s0 = 0x11223344, s1 = 0x55667788, s2 = 0x99AABBCC, s3 = 0x00DDEEFF;
    const uint32_t t = 0x80808080;
    const struct {
        int X, Y;
        std::vector<uint32_t> Expected;
    } cases[] = {
        {0, 0, {s0, s1, t, s2, s3, t, t, t, t}}, {1, 1, {t, t, t, t, s0, s1, t, s2, s3}},
        {2, -1, {t, t, s2, t, t, t, t, t, t}},   {-1, 2, {t, t, t, t, t, t, s1, t, t}},
        {3, 0, {t, t, t, t, t, t, t, t, t}},     {0, -2, {t, t, t, t, t, t, t, t, t}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.X << ", " << c.Y);
        Load(target, Words(3, 3, std::vector<uint32_t>(9, t)));
        target.Canvas()->Draw(c.X, c.Y, source);
        EXPECT_EQ(Pixels(target), c.Expected);
    }
}

// A bitmap that was sized and never written is black wherever it is drawn, over a part of the
// target or over all of it.
TEST_F(ImagesTest, DrawOfASizedBitmapNeverWrittenGivesBlack) {
    TBitmap blank, target;
    blank.SetWidth(2);
    blank.SetHeight(2);
    const uint32_t t = 0x80808080;
    Load(target, Words(3, 2, std::vector<uint32_t>(6, t)));
    target.Canvas()->Draw(1, 0, blank);
    EXPECT_EQ(Pixels(target), (std::vector<uint32_t>{t, 0, 0, t, 0, 0}));
    Load(target, Words(2, 2, std::vector<uint32_t>(4, t)));
    target.Canvas()->Draw(0, 0, blank);
    EXPECT_EQ(Pixels(target), std::vector<uint32_t>(4, 0));
}

// A Draw over the whole target shares the pixels; a write through either ScanLine stays its own.
TEST_F(ImagesTest, WritesAfterAFullDrawStayInTheirBitmap) {
    TBitmap source, target;
    Load(source, Words(2, 1, {1, 2}));
    target.SetWidth(2);
    target.SetHeight(1);
    target.Canvas()->Draw(0, 0, source);
    static_cast<uint32_t*>(target.ScanLine(0))[0] = 7;
    static_cast<uint32_t*>(source.ScanLine(0))[1] = 9;
    EXPECT_EQ(Pixels(source), (std::vector<uint32_t>{1, 9}));
    EXPECT_EQ(Pixels(target), (std::vector<uint32_t>{7, 2}));
}

// Drawn onto itself lower down, every row is read before it is overwritten.
TEST_F(ImagesTest, DrawOntoItselfMovesTheRows) {
    TBitmap bitmap;
    Load(bitmap, Words(2, 3, {1, 2, 3, 4, 5, 6}));
    bitmap.Canvas()->Draw(0, 1, bitmap);
    EXPECT_EQ(Pixels(bitmap), (std::vector<uint32_t>{1, 2, 1, 2, 3, 4}));
}

TEST_F(ImagesTest, FailedLoadLeavesAnEmptyGraphic) {
    TBitmap bitmap;
    Load(bitmap, Words(2, 1, {1, 2}));
    Bmp truncated = Words(2, 2, {1, 2, 3, 4});
    truncated.Pixels.pop_back();
    EXPECT_THROW(Load(bitmap, truncated), Exception);
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Height(), 0);
}

// From 16 MiB of pixels on, the readers fill a block whose pages are faulted in beside them:
// every pixel must still be the file's, in either storage order, and a file that ends early
// must fail as a small one does, leaving an empty graphic.
TEST_F(ImagesTest, LargeImagesAreReadWholeOrNotAtAll) {
    constexpr int kSide = 2048;  // 2048 x 2048 words: 16 MiB
    std::vector<uint32_t> words(size_t(kSide) * kSide);
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint32_t>(i * 2654435761u);
    Bmp fromTheTop = Words(kSide, kSide, words), fromTheBottom = fromTheTop;
    fromTheBottom.Height = kSide;
    const size_t row = size_t(kSide) * 4;
    for (size_t y = 0; y < size_t(kSide); ++y)
        std::copy_n(&fromTheTop.Pixels[(size_t(kSide) - 1 - y) * row], row, &fromTheBottom.Pixels[y * row]);
    Bmp cut = fromTheBottom;
    cut.Pixels.resize(cut.Pixels.size() / 2);
    JpegSource photo;
    photo.Width = photo.Height = kSide;
    for (size_t i = 0; i < words.size() * 3; ++i) photo.Samples.push_back(static_cast<uint8_t>(i % 251));
    const Bytes jpegFile = EncodeJpeg(photo);
    const DecodedJpeg decoded = DecodeJpeg(jpegFile, JCS_EXT_BGRX);
    const std::vector<uint32_t> jpegWords(decoded.Pixels.get(), decoded.Pixels.get() + words.size());
    const Bytes cutJpeg(jpegFile.begin(), jpegFile.begin() + static_cast<std::ptrdiff_t>(jpegFile.size() / 2));

    struct Case {
        const char* Name;
        bool Jpeg;
        Bytes File;
        std::vector<uint32_t> Expected;  // empty: the load fails
    };
    const Case cases[] = {{"top.bmp", false, BuildBmp(fromTheTop), words},
                          {"bottom.bmp", false, BuildBmp(fromTheBottom), words},
                          {"cut.bmp", false, BuildBmp(cut), {}},
                          {"photo.jpg", true, jpegFile, jpegWords},
                          {"cut.jpg", true, cutJpeg, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = FDir.Write(c.Name, c.File);
        TBitmap bitmap;
        TJPEGImage jpeg;
        TGraphic& graphic = c.Jpeg ? static_cast<TGraphic&>(jpeg) : static_cast<TGraphic&>(bitmap);
        if (c.Expected.empty()) {
            EXPECT_THROW(graphic.LoadFromFile(path), Exception);
            EXPECT_EQ(graphic.Width(), 0);
            continue;
        }
        graphic.LoadFromFile(path);
        TBitmap copy;
        copy.SetPixelFormat(TPixelFormat::pf32bit);
        copy.SetWidth(kSide);
        copy.SetHeight(kSide);
        copy.Canvas()->Draw(0, 0, graphic);
        EXPECT_TRUE(Pixels(copy) == c.Expected);
    }
}

// CMYK needs a colour conversion that the reader does not make up: it refuses the file.
TEST_F(ImagesTest, JpegReaderRefusesCmyk) {
    JpegSource cmyk;
    cmyk.Width = cmyk.Height = 8;
    cmyk.Components = 4;
    cmyk.Samples.assign(8 * 4, 40);
    TJPEGImage jpeg;
    EXPECT_THROW(jpeg.LoadFromFile(FDir.Write("cmyk.jpg", EncodeJpeg(cmyk))), Exception);
    EXPECT_EQ(jpeg.Width(), 0);
}

}  // namespace
