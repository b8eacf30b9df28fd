// End-to-end on a native Wayland window: the viewer, and a still form of one's own, under a
// headless weston of its own, with an X server beside it for GLUT, at output scales 1 and 2.
#include <algorithm>
#include <functional>

#include "weston_session.h"
#include "viewer.h"

namespace e2e {
namespace {

// The resource's outer frame, 870x500 laid out at 120 pixels per inch: 696x400 logical pixels.
constexpr Size kFrame = {696, 400};

// One program under a headless weston at the scale given, and the X server its GLUT opens.
class HeadlessWaylandTest : public ::testing::TestWithParam<int> {
protected:
    // Starts the program and waits for a picture of the output on which Accept takes its window.
    std::optional<Image> Show(const std::string& Program,
                              const std::function<bool(const Image&, const OutputWindow&)>& Accept) {
        App.emplace(FWayland.Launch(Program, kAssets, FGlut.Environment()));
        return FWayland.WaitForPicture([&](const Image& Output) {
            Window = FindOutputWindow(Output);
            return Window && Accept(Output, *Window);
        });
    }

    const int Scale = GetParam();

private:
    XSession FGlut;
    WestonSession FWayland{Scale};

protected:
    std::optional<Child> App;            // ends before the servers
    std::optional<OutputWindow> Window;  // where it stands on the last picture
};

TEST_P(HeadlessWaylandTest, ShowsTheJadeTeapotOnBlackFillingTheWindow) {
    const auto shot = Show(kProgram, [](const Image& Output, const OutputWindow& W) {
        return !ContentBox(Crop(Output, W.Client)).Empty();
    });
    ASSERT_TRUE(shot) << "no window with a picture appeared";
    // Qt's own decoration stays: a title bar above the client area.
    EXPECT_GT(Window->Client.Y - Window->Frame.Y, 10 * Scale) << "no title bar";
    EXPECT_NEAR(Window->Frame.Width, kFrame.Width * Scale, 2 * Scale);
    EXPECT_NEAR(Window->Frame.Height, kFrame.Height * Scale, 2 * Scale);
    // The picture covers the whole client area, in device pixels.
    EXPECT_TRUE(ShowsTheLitJadeTeapot(Crop(*shot, Window->Client)));
    EXPECT_TRUE(App->Running());
}

// A form without a resource or a size of its own, which draws only when asked: its first frame
// on screen is its only one, and it too has Qt's title bar across the whole window.
TEST_P(HeadlessWaylandTest, AStillFormOfTheDefaultSizeHasATitleStripAsWideAsItsWindow) {
    constexpr Size kDefaultClient = {640, 480};  // logical pixels
    constexpr int kLight = 200;                  // the title bar's ground is lighter than this
    const auto shot = Show(KALVO_STILL_FORM, [&](const Image&, const OutputWindow& W) {
        return W.Client.Width >= (kDefaultClient.Width - 10) * Scale;
    });
    ASSERT_TRUE(shot) << "no window of the default size appeared";
    EXPECT_NEAR(Window->Client.Width, kDefaultClient.Width * Scale, 2 * Scale);
    EXPECT_NEAR(Window->Client.Height, kDefaultClient.Height * Scale, 2 * Scale);
    ASSERT_GT(Window->Client.Y - Window->Frame.Y, 10 * Scale) << "no title bar";
    // A row near the strip's top, clear of the caption and buttons, is light from edge to edge
    // but for the rounded corners.
    const int row = Window->Frame.Y + 4 * Scale;
    int light = 0;
    for (int x = Window->Frame.X; x < Window->Frame.X + Window->Frame.Width; ++x) {
        const uint8_t* p = shot->Pixel(x, row);
        if (std::min({p[0], p[1], p[2]}) > kLight) ++light;
    }
    EXPECT_GE(light, Window->Frame.Width - 8 * Scale) << "the title strip is not as wide as the window";
    EXPECT_GE(Window->Frame.Width, Window->Client.Width);
    EXPECT_TRUE(App->Running());
}

INSTANTIATE_TEST_SUITE_P(OutputScales, HeadlessWaylandTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& Param) {
                             return "Scale" + std::to_string(Param.param);
                         });

}  // namespace
}  // namespace e2e
