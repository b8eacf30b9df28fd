// The private Wayland compositor of a test: weston from scripts/with-weston, screenshots of its
// output through weston-screenshooter, and the client window found on them by the background.
#include "weston_session.h"

#include <gtest/gtest.h>
#include <glob.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace e2e {
namespace {

// The one recipe for a private compositor, and the plain background it gives the desktop.
const char* const kWithWeston = KALVO_WITH_WESTON;
constexpr uint8_t kBackground[3] = {0x30, 0x60, 0xC0};

// The X11 backend's output, a window of the X session's 1280x1024 screen.
constexpr Size kX11Output = {1024, 768};

// Levels by which a pixel may differ from a colour and still count as it.
constexpr int kTolerance = 12;
// Pixels of a row or column that must differ from the background for it to belong to a
// window: more than the pointer, which weston draws into the output, has.
constexpr int kWindowLeast = 40;
// Share of the frame's rows and columns that the client area's black must fill: more than the
// dark title text has.
constexpr double kClientShare = 0.2;
// The client area's pixels are black (the form's clear colour) at its edges.
constexpr int kBlack = 16;

bool Near(const uint8_t* P, const uint8_t* Colour) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(P[c] - Colour[c]) > kTolerance) return false;
    return true;
}

bool Black(const uint8_t* P) { return std::max({P[0], P[1], P[2]}) < kBlack; }

}  // namespace

Image Crop(const Image& Picture, const Rect& Region) {
    Image part(Region.Width, Region.Height);
    for (int y = 0; y < Region.Height; ++y)
        std::copy_n(Picture.Pixel(Region.X, Region.Y + y), size_t(Region.Width) * 3, part.Pixel(0, y));
    return part;
}

Rect WindowFrame(const Image& Output) {
    return DenseBox(Output, Output.Bounds(), kWindowLeast, kWindowLeast,
                    [](const uint8_t* P) { return !Near(P, kBackground); });
}

std::optional<OutputWindow> FindOutputWindow(const Image& Output) {
    const Rect frame = WindowFrame(Output);
    if (frame.Empty()) return std::nullopt;
    // Qt's title bar and borders are light; the client area is black round the teapot.
    const Rect client = DenseBox(Output, frame, frame.Width * kClientShare, frame.Height * kClientShare, Black);
    if (client.Empty()) return std::nullopt;
    return OutputWindow{frame, client};
}

WestonSession::WestonSession(int Scale) { Start({"--scale", std::to_string(Scale)}, {}); }

WestonSession::WestonSession(XSession& Session) {
    Start({"--x11"}, Session.Environment());
    // Its title is in _NET_WM_NAME alone, which xdotool's title search does not read: by class.
    WaitUntil([&] {
        Child search({"xdotool", "search", "--onlyvisible", "--class", "^Weston Compositor$"}, Session.Environment(),
                     "", Streams::kCaptureStdout);
        FWindow = std::strtoul(search.Output().c_str(), nullptr, 10);
        return search.WaitExit() == 0 && FWindow != 0;
    });
    if (FWindow == 0) Fail("weston's window did not appear");
    // As a user's compositor window it has the X focus, so that weston activates its clients.
    Child activate({"xdotool", "windowactivate", "--sync", std::to_string(FWindow)}, Session.Environment(), "",
                   Streams::kDiscard);
    if (activate.WaitExit() != 0) Fail("cannot give weston's window the focus");
    // Weston takes the pointer's position as it enters the window and follows its moves from
    // there: let it enter.
    Session.MouseMove(FWindow, kX11Output.Width + 20, kX11Output.Height + 20);
    Session.MouseMove(FWindow, 1, 1);
}

void WestonSession::Start(const std::vector<std::string>& Options, const std::map<std::string, std::string>& Env) {
    std::vector<std::string> argv{kWithWeston};
    argv.insert(argv.end(), Options.begin(), Options.end());
    argv.push_back("--serve");
    FEnvironment = ServeSession(FWeston, argv, Env);
    // Its runtime folder is ours too: the screenshots go there.
    FDir = FEnvironment["XDG_RUNTIME_DIR"];
    if (FDir.empty()) Fail(std::string(kWithWeston) + " started no compositor");
    // Ready once its shell has drawn the background; looked for in the bottom right corner, as
    // weston on X draws its pointer at the top left until the pointer moves.
    const bool ready = WaitUntil([&] {
        if (!FWeston->Running()) Fail("weston ended at its start");
        const Image shot = Screenshot();
        return shot.Width() > 0 && Near(shot.Pixel(shot.Width() - 1, shot.Height() - 1), kBackground);
    });
    if (!ready) Fail("weston did not start");
}

WestonSession::~WestonSession() {
    if (::testing::Test::HasFailure() && FLast.Width() > 0) {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "." + test->name();
        std::replace(name.begin(), name.end(), '/', '_');
        mkdir("e2e-pictures", 0755);
        const std::string path = "e2e-pictures/" + name + "-output.ppm";
        FLast.SavePpm(path);
        std::fprintf(stderr, "output kept: %s\n", path.c_str());
    }
    FWeston.reset();
}

std::map<std::string, std::string> WestonSession::Environment(std::map<std::string, std::string> Base) const {
    for (const auto& [name, value] : FEnvironment) Base[name] = value;
    return Base;
}

Child WestonSession::Launch(const std::string& Program, const std::string& Workdir,
                            const std::map<std::string, std::string>& Base) {
    return Child({Program}, Environment(Base), Workdir);
}

Image WestonSession::Screenshot() {
    // The tool writes wayland-screenshot-DATE.png into its working folder.
    Child tool({"weston-screenshooter"}, Environment({}), FDir, Streams::kDiscard);
    if (tool.WaitExit() != 0) return {};
    glob_t found{};
    const std::string pattern = FDir + "/wayland-screenshot-*.png";
    if (glob(pattern.c_str(), 0, nullptr, &found) != 0) return {};
    const std::string png = found.gl_pathv[0];
    globfree(&found);
    // The PNG's alpha is the compositor's, not what the screen shows: drop it.
    const std::string ppm = FDir + "/screenshot.ppm";
    Child convert({"convert", png, "-alpha", "off", ppm}, {}, "", Streams::kDiscard);
    const auto converted = convert.WaitExit();
    unlink(png.c_str());
    if (converted != 0) Fail("convert could not read " + png);
    FLast = ReadPpm(ppm);
    unlink(ppm.c_str());
    return FLast;
}

std::optional<Image> WestonSession::WaitForPicture(const std::function<bool(const Image&)>& Pred,
                                                   milliseconds Timeout) {
    Image shot;
    if (!WaitUntil([&] { return Pred(shot = Screenshot()); }, Timeout)) return std::nullopt;
    return shot;
}

}  // namespace e2e
