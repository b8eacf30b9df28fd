// End-to-end: the about box, maximising, and the two ways to end the program.
#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "viewer.h"

namespace e2e {
namespace {

using WindowTest = ViewerTest;

TEST_F(WindowTest, F1OpensTheAboutBoxAndReturnClosesIt) {
    FSession.Key(FWindow, "F1");
    const WindowId box = FSession.FindWindow("^TKalvo$");
    // The lines without diacritics, which OCR reads as they are; the box may show before its
    // text is drawn.
    const char* const lines[] = {"Kalvo 1.2",      "OpenGL, wersja ", "GLU, wersja ",
                                 "Alpha blending", "Antyaliasing",    "Teksturowanie"};
    std::string text;
    EXPECT_TRUE(FSession.WaitForPicture(box,
                                  [&](const Image& Shot) {
                                      text = ReadText(Shot);
                                      return std::all_of(std::begin(lines), std::end(lines),
                                                         [&](const char* Line) {
                                                             return text.find(Line) != std::string::npos;
                                                         });
                                  }))
        << "the box reads: " << text;
    FSession.Key(box, "Return");
    EXPECT_TRUE(FSession.WaitWindowGone("^TKalvo$"));
    EXPECT_TRUE(FApp.Running());
    EXPECT_EQ(FSession.Search(kMainTitle), std::vector<WindowId>{FWindow});
}

TEST_F(WindowTest, ReturnMaximisesAndReturnAgainRestores) {
    // The size once the window manager has framed the window, which the program answers by
    // setting its size again: taken from a picture that has stood still.
    const Image still = StopSpin(FSession, FWindow);
    const Size normal = {still.Width(), still.Height()};
    const Size screen = FSession.ScreenSize();
    FSession.Key(FWindow, "Return");
    EXPECT_TRUE(WaitUntil([&] {
        const Size now = FSession.WindowSize(FWindow);
        return now.Width >= screen.Width * 0.95 && now.Height >= screen.Height * 0.9;
    })) << "not maximised";
    // The picture follows the new size: the teapot is in the middle of the larger window.
    const auto big = FSession.WaitForPicture(FWindow, [&](const Image& Shot) {
        const Rect box = ContentBox(Shot);
        return Shot.Width() >= screen.Width * 0.95 && !box.Empty() &&
               std::abs(box.X + box.Width / 2 - Shot.Width() / 2) < Shot.Width() / 6 &&
               std::abs(box.Y + box.Height / 2 - Shot.Height() / 2) < Shot.Height() / 6;
    });
    EXPECT_TRUE(big) << "the teapot is not in the middle of the maximised window";

    FSession.Key(FWindow, "Return");
    EXPECT_TRUE(WaitUntil([&] {
        const Size now = FSession.WindowSize(FWindow);
        return now.Width == normal.Width && now.Height == normal.Height;
    })) << "not restored to "
        << normal.Width << "x" << normal.Height;
}

TEST_F(WindowTest, EscapeEndsTheProgramWithExitCode0) {
    FSession.Key(FWindow, "Escape");
    EXPECT_EQ(FApp.WaitExit(), 0);
}

TEST_F(WindowTest, TheCloseBoxEndsTheProgramWithExitCode0) {
    FSession.Close(FWindow);
    EXPECT_EQ(FApp.WaitExit(), 0);
}

}  // namespace
}  // namespace e2e
