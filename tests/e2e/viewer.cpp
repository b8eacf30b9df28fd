// The program under test and the measures its tests share.
#include "viewer.h"

#include <cmath>
#include <stdexcept>

namespace e2e {

const char* const kProgram = KALVO_PROGRAM;
const char* const kAssets = KALVO_ASSETS;

std::vector<Rect> Corners(const Image& image) {
    const int w = image.Width() / kBorderDivisor, h = image.Height() / kBorderDivisor;
    const int right = image.Width() - w, bottom = image.Height() - h;
    return {{0, 0, w, h}, {right, 0, w, h}, {0, bottom, w, h}, {right, bottom, w, h}};
}

std::vector<Rect> Edges(const Image& image) {
    const int w = image.Width() / kBorderDivisor, h = image.Height() / kBorderDivisor;
    return {{0, 0, w, image.Height()},
            {image.Width() - w, 0, w, image.Height()},
            {0, 0, image.Width(), h},
            {0, image.Height() - h, image.Width(), h}};
}

::testing::AssertionResult ShowsTheLitJadeTeapot(const Image& client) {
    for (const Rect& corner : Corners(client))
        if (MeanColour(client, corner).Grey() >= 2.0)
            return ::testing::AssertionFailure() << "the corner at " << corner.X << "," << corner.Y << " is not black";
    const Rect box = ContentBox(client);
    if (std::abs(box.X + box.Width / 2.0 - client.Width() / 2.0) > client.Width() * 0.15 ||
        std::abs(box.Y + box.Height / 2.0 - client.Height() / 2.0) > client.Height() * 0.15)
        return ::testing::AssertionFailure() << "the teapot at " << box.X << "," << box.Y << " " << box.Width << "x"
                                             << box.Height << " is not in the middle of " << client.Width() << "x"
                                             << client.Height();
    if (box.Area() <= client.Bounds().Area() / 20) return ::testing::AssertionFailure() << "the teapot is tiny";
    if (box.Area() >= client.Bounds().Area() / 2) return ::testing::AssertionFailure() << "the teapot fills the window";
    if (GreenishFraction(client, box) <= 0.3) return ::testing::AssertionFailure() << "not green: the texture is missing";
    if (ContentColour(client).Grey() <= 40) return ::testing::AssertionFailure() << "unlit";
    return ::testing::AssertionSuccess();
}

Image FirstFrame(XSession& x, WindowId window) {
    const auto drawn = x.WaitForPicture(window, [](const Image& shot) { return !ContentBox(shot).Empty(); });
    if (!drawn) throw std::runtime_error("the window shows nothing");
    return *drawn;
}

Image StopSpin(XSession& x, WindowId window) {
    const Size size = x.WindowSize(window);
    x.MouseMove(window, size.Width / 4, size.Height / 4);
    x.Click(1);
    auto steady = x.WaitUntilSteady(window);
    if (!steady) throw std::runtime_error("the picture did not stand still after a click");
    return *steady;
}

}  // namespace e2e
