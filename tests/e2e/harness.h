// End-to-end test harness: a private X session (Xvfb and openbox), the program under test as a
// child process, real X input through xdotool, window screenshots through Xlib, pixel measures.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace e2e {

using std::chrono::milliseconds;
using WindowId = unsigned long;

// Generous enough for the sanitizer build on a busy machine; only a failing test waits this long.
constexpr milliseconds kTimeout{30000};

// Calls pred every poll until it returns true or the timeout passes; returns its last answer.
bool WaitUntil(const std::function<bool()>& pred, milliseconds timeout = kTimeout,
               milliseconds poll = milliseconds(50));

// ---- Pictures -------------------------------------------------------------------------------

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool Empty() const { return width <= 0 || height <= 0; }
    long Area() const { return Empty() ? 0 : long(width) * height; }
};

struct Rgb {
    double r = 0, g = 0, b = 0;
    double Grey() const { return (r + g + b) / 3; }
};

// An RGB picture, 3 bytes a pixel, rows from the top.
class Image {
public:
    Image() = default;
    Image(int width, int height) : width_(width), height_(height), rgb_(size_t(width) * height * 3) {}
    int Width() const { return width_; }
    int Height() const { return height_; }
    Rect Bounds() const { return {0, 0, width_, height_}; }
    const uint8_t* Pixel(int x, int y) const { return &rgb_[(size_t(y) * width_ + x) * 3]; }
    uint8_t* Pixel(int x, int y) { return &rgb_[(size_t(y) * width_ + x) * 3]; }
    // Writes a binary PPM, which `convert` turns into PNG.
    void SavePpm(const std::string& path) const;

private:
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> rgb_;
};

// Mean colour of the pixels in the region (clipped to the picture).
Rgb MeanColour(const Image& image, const Rect& region);
// Fraction of the region's pixels whose green exceeds both red and blue by a clear margin.
double GreenishFraction(const Image& image, const Rect& region);
// Fraction of pixels whose colour differs in some channel by more than 8 levels; pictures of
// different sizes differ everywhere (1.0).
double Difference(const Image& a, const Image& b);
// The text in the picture, read by OCR (tesseract) in the language given by its tesseract name:
// English letters by default (diacritics come out wrong), "pol" for Polish texts.
std::string ReadText(const Image& image, const std::string& language = "eng");
// Content: the pixels that stand out from a black background, above 24 levels in some channel.
// Its bounding box (empty when there is none) and its mean colour.
Rect ContentBox(const Image& image);
Rgb ContentColour(const Image& image);

// ---- Processes ------------------------------------------------------------------------------

// Where a child's standard output and error go: the parent's streams, stdout into a pipe that
// Output() reads (stderr to the parent's), or nowhere.
enum class Streams { kInherit, kCaptureStdout, kDiscard };

// A child process started with fork/exec, killed (with its process group) when destroyed.
class Child {
public:
    // The child gets the parent's environment with `env` overriding it (an empty value unsets),
    // and runs in `workdir` (empty: the current one).
    Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
          const std::string& workdir = "", Streams streams = Streams::kInherit);
    Child(Child&& other) noexcept;
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child& operator=(Child&&) = delete;

    bool Running();
    // The exit code (128 + the signal's number for a signal) once the child ended within the
    // timeout; nothing otherwise.
    std::optional<int> WaitExit(milliseconds timeout = kTimeout);
    // Ends the child: SIGTERM, then SIGKILL if it does not go within a short time.
    void Kill();
    // What the child printed on stdout, read until it closed its output or the timeout passed;
    // kCaptureStdout only.
    std::string Output(milliseconds timeout = kTimeout);
    // The processor time the child has used so far, in user and system mode, all its threads
    // (from /proc/PID/stat); to the clock tick.
    milliseconds CpuTime() const;

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    int out_fd_ = -1;
};

// ---- The X session --------------------------------------------------------------------------

struct Size {
    int width = 0, height = 0;
};

// The width of the window manager's frame on each side of a window.
struct Margins {
    int left = 0, right = 0, top = 0, bottom = 0;
    bool Zero() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
};

// A private X server (Xvfb, 1280x1024x24, a display number of its own) with openbox running,
// for one test; everything it started is stopped when it is destroyed. Screenshots taken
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
    // Starts a program in this session, with `env` over the session's environment.
    Child Launch(const std::string& program, const std::string& workdir,
                 const std::map<std::string, std::string>& env = {});

    // Visible windows whose title matches the extended regular expression.
    std::vector<WindowId> Search(const std::string& title_regex);
    // Polls for a visible window whose title matches; throws when none appears in time.
    WindowId FindWindow(const std::string& title_regex, milliseconds timeout = kTimeout);
    // Polls until no visible window's title matches.
    bool WaitWindowGone(const std::string& title_regex, milliseconds timeout = kTimeout);
    Size WindowSize(WindowId window);
    Size ScreenSize();
    // The window's inside, at its position on the screen.
    Rect ClientGeometry(WindowId window);
    // The frame the window manager has put round the window, as it publishes it on the window
    // (_NET_FRAME_EXTENTS); zero while it has published none.
    Margins FrameExtents(WindowId window);

    // The window's contents as they are on the screen.
    Image Screenshot(WindowId window);
    // Polls screenshots until pred accepts one; returns it, or nothing after the timeout.
    std::optional<Image> WaitForPicture(WindowId window, const std::function<bool(const Image&)>& pred,
                                        milliseconds timeout = kTimeout);
    // Polls until two screenshots taken `interval` apart are equal; returns the later one.
    std::optional<Image> WaitUntilSteady(WindowId window, milliseconds interval = milliseconds(300),
                                         milliseconds timeout = kTimeout);
    // Whether every screenshot taken during `duration` equals the reference.
    bool StaysEqual(WindowId window, const Image& reference, milliseconds duration = milliseconds(1500));
    // Whether each of `count` screenshots taken `interval` apart differs from the one before.
    bool KeepsChanging(WindowId window, int count = 5, milliseconds interval = milliseconds(300));

    // Real input through the X server (XTEST, as a user's keyboard and mouse). Keys go to the
    // window after it has been activated; keysyms are X names ("n", "equal", "F1", "Return").
    void Key(WindowId window, const std::string& keysym, int times = 1);
    // Moves the pointer to a position inside the window.
    void MouseMove(WindowId window, int x, int y);
    void MouseDown(int button);
    void MouseUp(int button);
    // A press and release without moving; buttons 4 and 5 are the wheel's two directions.
    void Click(int button);
    // Asks the window to close the way the window manager's close box does (WM_DELETE_WINDOW).
    void Close(WindowId window);

private:
    std::string Xdotool(const std::vector<std::string>& args, bool check = true);
    void KeepForFailure(const Image& image);
    void SaveKeptPictures();

    std::optional<Child> xvfb_, openbox_;
    std::string display_;
    _XDisplay* x_ = nullptr;
    std::vector<Image> kept_;  // the last screenshots, saved if the test fails
};

}  // namespace e2e
