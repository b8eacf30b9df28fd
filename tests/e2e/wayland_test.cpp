// End-to-end on a native Wayland window: the viewer under a headless weston of its own, with an
// X server beside it for GLUT, at output scales 1 and 2.
#include "WestonSession.h"
#include "viewer.h"

namespace e2e {
namespace {

// The resource's outer frame, 870x500 laid out at 120 pixels per inch: 696x400 logical pixels.
constexpr Size kFrame = {696, 400};

class HeadlessWaylandTest : public ::testing::TestWithParam<int> {};

TEST_P(HeadlessWaylandTest, ShowsTheJadeTeapotOnBlackFillingTheWindow) {
    const int scale = GetParam();
    XSession glut;
    WestonSession wayland(scale);
    Child app = wayland.Launch(kProgram, kAssets, glut.Environment());

    std::optional<OutputWindow> window;
    const auto shot = wayland.WaitForPicture([&](const Image& Output) {
        window = FindOutputWindow(Output);
        return window && !ContentBox(Crop(Output, window->Client)).Empty();
    });
    ASSERT_TRUE(shot) << "no window with a picture appeared";
    // Qt's own decoration stays: a title bar above the client area.
    EXPECT_GT(window->Client.Y - window->Frame.Y, 10 * scale) << "no title bar";
    EXPECT_NEAR(window->Frame.Width, kFrame.Width * scale, 2 * scale);
    EXPECT_NEAR(window->Frame.Height, kFrame.Height * scale, 2 * scale);
    // The picture covers the whole client area, in device pixels.
    EXPECT_TRUE(ShowsTheLitJadeTeapot(Crop(*shot, window->Client)));
    EXPECT_TRUE(app.Running());
}

INSTANTIATE_TEST_SUITE_P(OutputScales, HeadlessWaylandTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Scale" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace e2e
