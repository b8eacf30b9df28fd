// End-to-end: the about box, maximising, and the two ways to end the program.
#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "viewer.h"

namespace e2e {
namespace {

using WindowTest = ViewerTest;

TEST_F(WindowTest, F1OpensTheAboutBoxAndReturnClosesIt) {
    x_.Key(window_, "F1");
    const WindowId box = x_.FindWindow("^TKalvo$");
    // The lines without diacritics, which OCR reads as they are; the box may show before its
    // text is drawn.
    const char* const lines[] = {"Kalvo 1.1",      "OpenGL, wersja ", "GLU, wersja ",
                                 "Alpha blending", "Antyaliasing",    "Teksturowanie"};
    std::string text;
    EXPECT_TRUE(x_.WaitForPicture(box,
                                  [&](const Image& shot) {
                                      text = ReadText(shot);
                                      return std::all_of(std::begin(lines), std::end(lines),
                                                         [&](const char* line) {
                                                             return text.find(line) != std::string::npos;
                                                         });
                                  }))
        << "the box reads: " << text;
    x_.Key(box, "Return");
    EXPECT_TRUE(x_.WaitWindowGone("^TKalvo$"));
    EXPECT_TRUE(app_.Running());
    EXPECT_EQ(x_.Search(kMainTitle), std::vector<WindowId>{window_});
}

TEST_F(WindowTest, ReturnMaximisesAndReturnAgainRestores) {
    // The size once the window manager has framed the window, which the program answers by
    // setting its size again: taken from a picture that has stood still.
    const Image still = StopSpin(x_, window_);
    const Size normal = {still.Width(), still.Height()};
    const Size screen = x_.ScreenSize();
    x_.Key(window_, "Return");
    EXPECT_TRUE(WaitUntil([&] {
        const Size now = x_.WindowSize(window_);
        return now.width >= screen.width * 0.95 && now.height >= screen.height * 0.9;
    })) << "not maximised";
    // The picture follows the new size: the teapot is in the middle of the larger window.
    const auto big = x_.WaitForPicture(window_, [&](const Image& shot) {
        const Rect box = ContentBox(shot);
        return shot.Width() >= screen.width * 0.95 && !box.Empty() &&
               std::abs(box.x + box.width / 2 - shot.Width() / 2) < shot.Width() / 6 &&
               std::abs(box.y + box.height / 2 - shot.Height() / 2) < shot.Height() / 6;
    });
    EXPECT_TRUE(big) << "the teapot is not in the middle of the maximised window";

    x_.Key(window_, "Return");
    EXPECT_TRUE(WaitUntil([&] {
        const Size now = x_.WindowSize(window_);
        return now.width == normal.width && now.height == normal.height;
    })) << "not restored to "
        << normal.width << "x" << normal.height;
}

TEST_F(WindowTest, EscapeEndsTheProgramWithExitCode0) {
    x_.Key(window_, "Escape");
    EXPECT_EQ(app_.WaitExit(), 0);
}

TEST_F(WindowTest, TheCloseBoxEndsTheProgramWithExitCode0) {
    x_.Close(window_);
    EXPECT_EQ(app_.WaitExit(), 0);
}

}  // namespace
}  // namespace e2e
