// The program under test and the measures its tests share.
#include "viewer.h"

#include <cmath>
#include <stdexcept>

namespace e2e {

// Judges the viewer's picture and brings its window to a known state for the tests. FirstFrame()
// waits until some content is drawn, and StopSpin() clicks and waits for a steady picture; both
// throw when that does not happen, so a caller always gets a usable image. ShowsTheLitJadeTeapot()
// then combines the pixel measures and names the first condition that fails.
const char* const kProgram = KALVO_PROGRAM;
const char* const kAssets = KALVO_ASSETS;

// At 800 x 600 each corner is 40 x 30, with the right ones starting at x = 760 and the lower ones
// at y = 570.
std::vector<Rect> Corners(const Image& Picture) {
    const int w = Picture.Width() / kBorderDivisor, h = Picture.Height() / kBorderDivisor;
    const int right = Picture.Width() - w, bottom = Picture.Height() - h;
    return {{0, 0, w, h}, {right, 0, w, h}, {0, bottom, w, h}, {right, bottom, w, h}};
}

std::vector<Rect> Edges(const Image& Picture) {
    const int w = Picture.Width() / kBorderDivisor, h = Picture.Height() / kBorderDivisor;
    return {{0, 0, w, Picture.Height()},
            {Picture.Width() - w, 0, w, Picture.Height()},
            {0, 0, Picture.Width(), h},
            {0, Picture.Height() - h, Picture.Width(), h}};
}

::testing::AssertionResult ShowsTheLitJadeTeapot(const Image& Client) {
    for (const Rect& corner : Corners(Client))
        if (MeanColour(Client, corner).Grey() >= 2.0)
            return ::testing::AssertionFailure() << "the corner at " << corner.X << "," << corner.Y << " is not black";
    const Rect box = ContentBox(Client);
    // Compares the centres, allowing 15% of the window either way: 120 pixels at a width of 800. A
    // picture without content has its empty box at 0,0 and fails here.
    if (std::abs(box.X + box.Width / 2.0 - Client.Width() / 2.0) > Client.Width() * 0.15 ||
        std::abs(box.Y + box.Height / 2.0 - Client.Height() / 2.0) > Client.Height() * 0.15)
        return ::testing::AssertionFailure() << "the teapot at " << box.X << "," << box.Y << " " << box.Width << "x"
                                             << box.Height << " is not in the middle of " << Client.Width() << "x"
                                             << Client.Height();
    // With the next check this bounds the box: in 800 x 600 its area must lie between 24000 and
    // 240000 pixels.
    if (box.Area() <= Client.Bounds().Area() / 20) return ::testing::AssertionFailure() << "the teapot is tiny";
    if (box.Area() >= Client.Bounds().Area() / 2) return ::testing::AssertionFailure() << "the teapot fills the window";
    if (GreenishFraction(Client, box) <= 0.3) return ::testing::AssertionFailure() << "not green: the texture is missing";
    if (ContentColour(Client).Grey() <= 40) return ::testing::AssertionFailure() << "unlit";
    return ::testing::AssertionSuccess();
}

Image FirstFrame(XSession& Session, WindowId Window) {
    const auto drawn = Session.WaitForPicture(Window, [](const Image& Shot) { return !ContentBox(Shot).Empty(); });
    if (!drawn) throw std::runtime_error("the window shows nothing");
    return *drawn;
}

Image StopSpin(XSession& Session, WindowId Window) {
    const Size size = Session.WindowSize(Window);
    Session.MouseMove(Window, size.Width / 4, size.Height / 4);
    Session.Click(1);
    auto steady = Session.WaitUntilSteady(Window);
    if (!steady) throw std::runtime_error("the picture did not stand still after a click");
    return *steady;
}

}  // namespace e2e
