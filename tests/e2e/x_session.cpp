// The X session: started through scripts/with-display, windows found and measured through
// xdotool and Xlib, input through xdotool, screenshots kept for a failed test.
#include "x_session.h"

// Before Xlib, whose macros (None, Bool, Status) break GoogleTest's headers.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <utility>

namespace e2e {

namespace {

// Started once per session: an X server, openbox, and a probe window that openbox must manage.
const char* const kWithDisplay = KALVO_WITH_DISPLAY;

// Xlib's default handler ends the process on any protocol error, e.g. a window that has just
// gone; the harness checks its calls' results instead.
int IgnoreXError(::Display*, XErrorEvent*) { return 0; }

std::string Joined(const std::vector<std::string>& Argv) {
    std::string s;
    for (const auto& a : Argv) s += (s.empty() ? "" : " ") + a;
    return s;
}

std::string Sanitised(std::string Name) {
    std::replace(Name.begin(), Name.end(), '/', '_');
    return Name;
}

// The items of a window's property in 32-bit format (which Xlib hands over as longs), at most
// `Most` of them; none when the property is not set or has another type.
std::vector<long> LongProperty(::Display* x, ::Window window, const char* name, Atom type, long most) {
    Atom actual;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    const int result = XGetWindowProperty(x, window, XInternAtom(x, name, False), 0, most, False, type,
                                          &actual, &format, &count, &remaining, &data);
    std::vector<long> items;
    if (result == Success && actual == type && format == 32) {
        const long* values = reinterpret_cast<const long*>(data);
        items.assign(values, values + count);
    }
    if (data) XFree(data);
    return items;
}

}  // namespace

XSession::XSession() {
    // The script prints the session's environment and closes its output once openbox manages
    // windows; the session lasts until the script is stopped.
    FEnvironment = ServeSession(FServer, {kWithDisplay, "--window-manager", "--serve"}, {});
    const std::string display = FEnvironment["DISPLAY"];
    if (display.empty()) Fail(std::string(kWithDisplay) + " started no X session");

    XSetErrorHandler(IgnoreXError);
    FDisplay = XOpenDisplay(display.c_str());
    if (!FDisplay) Fail("cannot open display " + display);
}

XSession::~XSession() {
    if (::testing::Test::HasFailure()) SaveKeptPictures();
    if (FDisplay) XCloseDisplay(FDisplay);
    FServer.reset();
}

std::map<std::string, std::string> XSession::Environment() const {
    std::map<std::string, std::string> env = FEnvironment;
    // No leak detection in sanitizer builds: Qt and Mesa keep allocations until exit.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env["ASAN_OPTIONS"] = asan && *asan ? std::string(asan) + ":detect_leaks=0" : "detect_leaks=0";
    return env;
}

Child XSession::Launch(const std::string& Program, const std::string& Workdir,
                       const std::map<std::string, std::string>& Env) {
    return Launch({Program}, Workdir, Env, Streams::kInherit);
}

Child XSession::Launch(const std::vector<std::string>& Argv, const std::string& Workdir,
                       const std::map<std::string, std::string>& Env, Streams Where) {
    std::map<std::string, std::string> merged = Environment();
    for (const auto& [name, value] : Env) merged[name] = value;
    return Child(Argv, merged, Workdir, Where);
}

std::string XSession::Xdotool(const std::vector<std::string>& Args, bool Check) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), Args.begin(), Args.end());
    Child tool(argv, Environment(), "", Streams::kCaptureStdout);
    std::string output = tool.Output();
    const auto status = tool.WaitExit();
    if (Check && status != 0) Fail(Joined(argv) + " failed");
    return output;
}

void XSession::ForbidWindows(const std::string& TitleRegex) { FForbidden = TitleRegex; }

std::vector<WindowId> XSession::Matching(const std::string& TitleRegex) {
    std::istringstream ids(Xdotool({"search", "--onlyvisible", "--name", TitleRegex}, false));
    std::vector<WindowId> windows;
    for (WindowId id; ids >> id;) windows.push_back(id);
    return windows;
}

void XSession::CheckForbidden() {
    constexpr milliseconds kForbiddenPoll{500};
    const auto now = std::chrono::steady_clock::now();
    if (FForbidden.empty() || FCheckingForbidden || now - FForbiddenChecked < kForbiddenPoll) return;
    FForbiddenChecked = now;
    const std::vector<WindowId> found = Matching(FForbidden);
    if (found.empty()) return;
    FCheckingForbidden = true;
    // The window may show before its text is drawn: read until OCR finds more than a button.
    std::string text;
    WaitUntil(
        [&] {
            text = ReadText(Screenshot(found.front()), "pol");
            return text.find_first_not_of(" \nOK") != std::string::npos;
        },
        milliseconds(5000), milliseconds(200));
    Fail("a window titled " + FForbidden + " opened, reading: " + text);
}

std::vector<WindowId> XSession::Search(const std::string& TitleRegex) {
    CheckForbidden();
    return Matching(TitleRegex);
}

WindowId XSession::FindWindow(const std::string& TitleRegex, milliseconds Timeout) {
    std::vector<WindowId> found;
    if (!WaitUntil([&] { return !(found = Search(TitleRegex)).empty(); }, Timeout))
        Fail("no window titled " + TitleRegex + " appeared");
    return found.front();
}

bool XSession::WaitWindowGone(const std::string& TitleRegex, milliseconds Timeout) {
    return WaitUntil([&] { return Search(TitleRegex).empty(); }, Timeout);
}

Size XSession::WindowSize(WindowId Window) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(FDisplay, Window, &a)) Fail("window " + std::to_string(Window) + " is gone");
    return {a.width, a.height};
}

Size XSession::ScreenSize() {
    return {DisplayWidth(FDisplay, DefaultScreen(FDisplay)), DisplayHeight(FDisplay, DefaultScreen(FDisplay))};
}

Rect XSession::ClientGeometry(WindowId Window) {
    const Size size = WindowSize(Window);
    int x = 0, y = 0;
    ::Window child;
    XTranslateCoordinates(FDisplay, Window, DefaultRootWindow(FDisplay), 0, 0, &x, &y, &child);
    return {x, y, size.Width, size.Height};
}

Rect OuterFrame(const Rect& Client, const Margins& Sides) {
    return {Client.X - Sides.Left, Client.Y - Sides.Top, Client.Width + Sides.Left + Sides.Right,
            Client.Height + Sides.Top + Sides.Bottom};
}

Margins XSession::FrameExtents(WindowId Window) {
    const std::vector<long> sides = LongProperty(FDisplay, Window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
    if (sides.size() != 4) return {};
    return {int(sides[0]), int(sides[1]), int(sides[2]), int(sides[3])};
}

Image XSession::Screenshot(WindowId Window) {
    CheckForbidden();
    // Reading fails when the window changes size between the two requests, or while it lies
    // partly off the screen; the window manager settles that soon.
    Size size;
    XImage* x = nullptr;
    WaitUntil(
        [&] {
            size = WindowSize(Window);
            x = XGetImage(FDisplay, Window, 0, 0, unsigned(size.Width), unsigned(size.Height), AllPlanes, ZPixmap);
            return x != nullptr;
        },
        milliseconds(5000), milliseconds(20));
    if (!x) Fail("cannot read the pixels of window " + std::to_string(Window));
    // Each channel's position in the pixel value follows from its mask.
    const unsigned long masks[3] = {x->red_mask, x->green_mask, x->blue_mask};
    int shifts[3];
    for (int c = 0; c < 3; ++c) shifts[c] = masks[c] ? __builtin_ctzl(masks[c]) : 0;
    Image image(size.Width, size.Height);
    for (int y = 0; y < size.Height; ++y)
        for (int px = 0; px < size.Width; ++px) {
            const unsigned long value = XGetPixel(x, px, y);
            uint8_t* out = image.Pixel(px, y);
            for (int c = 0; c < 3; ++c) out[c] = uint8_t((value & masks[c]) >> shifts[c]);
        }
    XDestroyImage(x);
    KeepForFailure(image);
    return image;
}

std::optional<Image> XSession::WaitForPicture(WindowId Window, const std::function<bool(const Image&)>& Pred,
                                              milliseconds Timeout) {
    Image shot;
    if (!WaitUntil([&] { return Pred(shot = Screenshot(Window)); }, Timeout)) return std::nullopt;
    return shot;
}

std::optional<Image> XSession::WaitUntilSteady(WindowId Window, milliseconds Interval, milliseconds Timeout) {
    Image previous = Screenshot(Window), shot;
    const bool steady = WaitUntil(
        [&] {
            shot = Screenshot(Window);
            const bool equal = Difference(previous, shot) == 0.0;
            previous = shot;
            return equal;
        },
        Timeout, Interval);
    if (!steady) return std::nullopt;
    return shot;
}

bool XSession::StaysEqual(WindowId Window, const Image& Reference, milliseconds Duration) {
    // Polling for a change that must not come: the wait ending in time means it came.
    return !WaitUntil([&] { return Difference(Reference, Screenshot(Window)) != 0.0; }, Duration,
                      milliseconds(100));
}

bool XSession::KeepsChanging(WindowId Window, int Count, milliseconds Interval) {
    Image previous = Screenshot(Window);
    for (int i = 0; i < Count; ++i) {
        std::this_thread::sleep_for(Interval);
        Image shot = Screenshot(Window);
        if (Difference(previous, shot) == 0.0) return false;
        previous = std::move(shot);
    }
    return true;
}

void XSession::Key(WindowId Window, const std::string& Keysym, int Times) {
    Xdotool({"windowactivate", "--sync", std::to_string(Window)});
    Xdotool({"key", "--delay", "40", "--repeat", std::to_string(Times), Keysym});
}

void XSession::MouseMove(WindowId Window, int X, int Y) {
    Xdotool(
        {"mousemove", "--sync", "--window", std::to_string(Window), std::to_string(X), std::to_string(Y)});
}

void XSession::MouseDown(int Button) { Xdotool({"mousedown", std::to_string(Button)}); }
void XSession::MouseUp(int Button) { Xdotool({"mouseup", std::to_string(Button)}); }
void XSession::Click(int Button) { Xdotool({"click", std::to_string(Button)}); }

void XSession::Close(WindowId Window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window;
    event.xclient.message_type = XInternAtom(FDisplay, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(FDisplay, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(FDisplay, Window, False, NoEventMask, &event);
    XFlush(FDisplay);
}

void XSession::Resize(WindowId Window, int Width, int Height) {
    Xdotool({"windowsize", "--sync", std::to_string(Window), std::to_string(Width), std::to_string(Height)});
}

void XSession::KeepForFailure(const Image& Picture) {
    constexpr size_t kKept = 6;
    if (!FKept.empty() && Difference(FKept.back(), Picture) == 0.0) return;
    if (FKept.size() == kKept) FKept.erase(FKept.begin());
    FKept.push_back(Picture);
}

void XSession::SaveKeptPictures() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir = "e2e-pictures";
    mkdir(dir.c_str(), 0755);
    const std::string stem = dir + "/" + Sanitised(std::string(test->test_suite_name()) + "." + test->name());
    for (size_t i = 0; i < FKept.size(); ++i) {
        const std::string path = stem + "-" + std::to_string(i) + ".ppm";
        FKept[i].SavePpm(path);
        std::fprintf(stderr, "screenshot kept: %s\n", path.c_str());
    }
}


}  // namespace e2e
