// The private X session of an end-to-end test (scripts/with-display: Xvfb with openbox
// managing windows), its windows, real input through xdotool, and screenshots through Xlib.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common.h"
#include "pictures.h"
#include "processes.h"

struct _XDisplay;

namespace e2e {

using WindowId = unsigned long;

// The width of the window manager's frame on each side of a window.
struct Margins {
    int Left = 0, Right = 0, Top = 0, Bottom = 0;
    bool Zero() const { return Left == 0 && Right == 0 && Top == 0 && Bottom == 0; }
};

// The window manager's frame round a client rectangle with these margins.
Rect OuterFrame(const Rect& Client, const Margins& Sides);

// A private X session for one test (Xvfb, 1280x1024x24, on a display number of its own, with
// openbox managing windows); everything in it is stopped when it is destroyed. Screenshots taken
// through it are saved as PPM files beside the test when the test has failed.
class XSession {
public:
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // The environment a program of this session gets: its DISPLAY, xcb, software GL, and no
    // leak detection in sanitizer builds (Qt and Mesa keep allocations until exit).
    std::map<std::string, std::string> Environment() const;
    // Starts a program in this session, with `Env` over the session's environment.
    Child Launch(const std::string& program, const std::string& workdir,
                 const std::map<std::string, std::string>& env = {});
    // The same with arguments, and the program's output where `Where` says.
    Child Launch(const std::vector<std::string>& Argv, const std::string& Workdir,
                 const std::map<std::string, std::string>& Env, Streams Where);

    // From now on a visible window whose title matches is a failure: every wait of this session
    // (windows, pictures, closing) throws at once with the text OCR reads in it, instead of
    // waiting out its timeout behind a box that no one closes.
    void ForbidWindows(const std::string& TitleRegex);

    // Visible windows whose title matches the extended regular expression.
    std::vector<WindowId> Search(const std::string& TitleRegex);
    // Polls for a visible window whose title matches; throws when none appears in time.
    WindowId FindWindow(const std::string& TitleRegex, milliseconds Timeout = kTimeout);
    // Polls until no visible window's title matches.
    bool WaitWindowGone(const std::string& TitleRegex, milliseconds Timeout = kTimeout);
    Size WindowSize(WindowId Window);
    Size ScreenSize();
    // The window's inside, at its position on the screen.
    Rect ClientGeometry(WindowId Window);
    // The frame the window manager has put round the window, as it publishes it on the window
    // (_NET_FRAME_EXTENTS); zero while it has published none.
    Margins FrameExtents(WindowId Window);

    // The window's contents as they are on the screen.
    Image Screenshot(WindowId Window);
    // Polls screenshots until Pred accepts one; returns it, or nothing after the timeout.
    std::optional<Image> WaitForPicture(WindowId Window, const std::function<bool(const Image&)>& Pred,
                                        milliseconds Timeout = kTimeout);
    // Polls until two screenshots taken `Interval` apart are equal; returns the later one.
    std::optional<Image> WaitUntilSteady(WindowId Window, milliseconds Interval = milliseconds(300),
                                         milliseconds Timeout = kTimeout);
    // Whether every screenshot taken during `Duration` equals the reference.
    bool StaysEqual(WindowId Window, const Image& Reference, milliseconds Duration = milliseconds(1500));
    // Whether each of `Count` screenshots taken `Interval` apart differs from the one before.
    bool KeepsChanging(WindowId Window, int Count = 5, milliseconds Interval = milliseconds(300));

    // Real input through the X server (XTEST, as a user's keyboard and mouse). Keys go to the
    // window after it has been activated; keysyms are X names ("n", "equal", "F1", "Return").
    void Key(WindowId Window, const std::string& Keysym, int Times = 1);
    // Moves the pointer to a position inside the window.
    void MouseMove(WindowId Window, int X, int Y);
    void MouseDown(int Button);
    void MouseUp(int Button);
    // A press and release without moving; buttons 4 and 5 are the wheel's two directions.
    void Click(int Button);
    // Asks the window to close the way the window manager's close box does (WM_DELETE_WINDOW).
    void Close(WindowId Window);
    // Resizes the window as the user's drag of its frame would, and waits until it has the size.
    void Resize(WindowId Window, int Width, int Height);

private:
    std::string Xdotool(const std::vector<std::string>& Args, bool Check = true);
    // Throws when a forbidden window shows; looks at most every kForbiddenPoll.
    void CheckForbidden();
    std::vector<WindowId> Matching(const std::string& TitleRegex);
    void KeepForFailure(const Image& Picture);
    void SaveKeptPictures();

    std::optional<Child> FServer;                     // scripts/with-display, serving
    std::map<std::string, std::string> FEnvironment;  // as the script printed it
    _XDisplay* FDisplay = nullptr;
    std::vector<Image> FKept;  // the last screenshots, saved if the test fails
    std::string FForbidden;    // title pattern of windows that fail the test, "" for none
    std::chrono::steady_clock::time_point FForbiddenChecked;
    bool FCheckingForbidden = false;
};

}  // namespace e2e
