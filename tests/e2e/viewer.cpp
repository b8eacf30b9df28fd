// The program under test and the measures its tests share.
#include "viewer.h"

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

Image FirstFrame(XSession& x, WindowId window) {
    const auto drawn = x.WaitForPicture(window, [](const Image& shot) { return !ContentBox(shot).Empty(); });
    if (!drawn) throw std::runtime_error("the window shows nothing");
    return *drawn;
}

Image StopSpin(XSession& x, WindowId window) {
    const Size size = x.WindowSize(window);
    x.MouseMove(window, size.width / 4, size.height / 4);
    x.Click(1);
    auto steady = x.WaitUntilSteady(window);
    if (!steady) throw std::runtime_error("the picture did not stand still after a click");
    return *steady;
}

}  // namespace e2e
