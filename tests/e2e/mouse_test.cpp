// End-to-end: the mouse stops, turns, spins and zooms the teapot.
#include "viewer.h"

namespace e2e {
namespace {

class MouseTest : public ViewerTest {
protected:
    // Presses the left button in the middle of the window and moves right in steps of 10
    // pixels; the button stays down.
    void DragRight(int Steps) {
        const Size size = FSession.WindowSize(FWindow);
        FSession.MouseMove(FWindow, size.Width / 2, size.Height / 2);
        FSession.MouseDown(1);
        for (int i = 1; i <= Steps; ++i) FSession.MouseMove(FWindow, size.Width / 2 + 10 * i, size.Height / 2);
    }
};

TEST_F(MouseTest, AClickStopsTheSpin) {
    ASSERT_TRUE(FSession.KeepsChanging(FWindow, 1)) << "not spinning at the start";
    const Image still = StopSpin(FSession, FWindow);
    EXPECT_TRUE(FSession.StaysEqual(FWindow, still));
}

TEST_F(MouseTest, ALeftDragTurnsThePicture) {
    const Image before = StopSpin(FSession, FWindow);
    DragRight(10);
    const auto held = FSession.WaitUntilSteady(FWindow);
    ASSERT_TRUE(held) << "the picture moves while the button is held still";
    EXPECT_GT(Difference(before, *held), 0.05) << "the drag did not turn the teapot";
    FSession.MouseUp(1);
}

TEST_F(MouseTest, ADragReleasedWhileMovingKeepsTurning) {
    StopSpin(FSession, FWindow);
    DragRight(10);
    FSession.MouseUp(1);
    EXPECT_TRUE(FSession.KeepsChanging(FWindow));
}

// A drag of 3 pixels released spins; a press at the same place within the double-click time
// is the second press of a double click, which neither stops the spin nor takes a new press
// position: the picture goes on turning. One xdotool run, so that the presses come in time.
TEST_F(MouseTest, TheSecondPressOfADoubleClickLeavesTheSpinRunning) {
    StopSpin(FSession, FWindow);
    const Size size = FSession.WindowSize(FWindow);
    FSession.MouseMove(FWindow, size.Width / 2, size.Height / 2);
    Child input({"xdotool", "mousedown", "1", "mousemove_relative", "--sync", "3", "0", "mouseup", "1", "mousedown",
                 "1"},
                FSession.Environment());
    ASSERT_EQ(input.WaitExit(), 0);
    EXPECT_TRUE(FSession.KeepsChanging(FWindow)) << "the second press stopped the spin";
    FSession.MouseUp(1);
    EXPECT_TRUE(FSession.KeepsChanging(FWindow)) << "the release after the double click stopped the spin";
}

TEST_F(MouseTest, TheWheelForwardMakesTheTeapotSmaller) {
    const Rect before = ContentBox(StopSpin(FSession, FWindow));
    const Size size = FSession.WindowSize(FWindow);
    FSession.MouseMove(FWindow, size.Width / 2, size.Height / 2);
    for (int notch = 0; notch < 3; ++notch) FSession.Click(4);
    ASSERT_TRUE(FSession.WaitForPicture(FWindow, [&](const Image& Shot) {
        return double(ContentBox(Shot).Area()) < double(before.Area()) * 0.7;
    })) << "the teapot did not get smaller";
    // Three notches move the camera 1.1^3 = 1.33 times as far: the box's area becomes about 0.56.
    const auto after = FSession.WaitUntilSteady(FWindow);
    ASSERT_TRUE(after);
    const double ratio = double(ContentBox(*after).Area()) / double(before.Area());
    EXPECT_GT(ratio, 0.45);
    EXPECT_LT(ratio, 0.68);
}

}  // namespace
}  // namespace e2e
