// The surface viewer's red and blue texture, and the test of a picture for it.
#include <gtest/gtest.h>

#include "surface_pictures.h"

namespace e2e {

// Makes a two-coloured JPEG and recognises its colours in a screenshot by counting pixels rather
// than comparing pictures, so size, position and shading may vary.
ImageFiles::Bytes RedBlueJpeg() {
    constexpr int kSide = 64;
    ImageFiles::JpegSource source{kSide, kSide, 3, {}, 95, false};  // one row, repeated
    for (int x = 0; x < kSide; ++x) {
        const bool red = x < kSide / 2;
        source.Samples.insert(source.Samples.end(), {uint8_t(red ? 255 : 0), 0, uint8_t(red ? 0 : 255)});
    }
    return ImageFiles::EncodeJpeg(source);
}

::testing::AssertionResult ShowsRedAndBlue(const Image& Picture) {
    constexpr long kLeast = 2000;
    long red = 0, blue = 0;
    for (int y = 0; y < Picture.Height(); ++y)
        for (int x = 0; x < Picture.Width(); ++x) {
            const uint8_t* p = Picture.Pixel(x, y);
            // The ratio tolerates shading and the floor of 60 drops near-black pixels: (200, 90,
            // 90) is red since 200 > 180, (200, 100, 90) is not.
            red += p[0] > 60 && p[0] > 2 * p[1] && p[0] > 2 * p[2];
            blue += p[2] > 60 && p[2] > 2 * p[0] && p[2] > 2 * p[1];
        }
    if (red >= kLeast && blue >= kLeast) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << red << " red and " << blue << " blue pixels, not the texture";
}

}  // namespace e2e
