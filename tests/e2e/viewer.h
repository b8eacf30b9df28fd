// The program under test: where it is, how its windows are found, and a fixture that starts it
// in an X session of its own with its texture at hand.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {

extern const char* const kProgram;  // the built viewer
extern const char* const kAssets;   // the folder that holds its texture
// Patterns of the main window's title (its start) and of the box a missing texture brings up.
inline const std::string kMainTitle = "^Zobacz: ";
inline const std::string kMessageBoxTitle = "^teapot$";

// Fraction of the picture's width or height that a corner or an edge region spans.
constexpr int kBorderDivisor = 20;
// The four corners of a picture, each 1/kBorderDivisor of its size.
std::vector<Rect> Corners(const Image& Picture);
// The four edge strips of a picture, each 1/kBorderDivisor of its size thick.
std::vector<Rect> Edges(const Image& Picture);

// The demo's picture on a window's client area: a lit jade teapot in the middle, black around.
::testing::AssertionResult ShowsTheLitJadeTeapot(const Image& Client);

// Clicks the window's upper left quarter, which stops the spin, and returns the picture once
// it stands still.
Image StopSpin(XSession& Session, WindowId Window);

// Waits for the window's first frame: it may show before anything is drawn.
Image FirstFrame(XSession& Session, WindowId Window);

// Starts the viewer in the assets folder and waits for its main window's first frame. A message
// box of the viewer's fails the test at once, with the box's text.
class ViewerTest : public ::testing::Test {
protected:
    ViewerTest() : ViewerTest([](XSession&) {}) {}
    // The same with the session prepared (a keyboard layout loaded, say) before the viewer starts.
    explicit ViewerTest(const std::function<void(XSession&)>& Prepare)
        : FApp((Prepare(FSession), Start(FSession))),
          FWindow(FSession.FindWindow(kMainTitle)),
          FFirst(FirstFrame(FSession, FWindow)) {}

    static Child Start(XSession& Session) {
        Session.ForbidWindows(kMessageBoxTitle);
        return Session.Launch(kProgram, kAssets);
    }

    XSession FSession;
    Child FApp;
    WindowId FWindow;
    Image FFirst;
};

}  // namespace e2e
