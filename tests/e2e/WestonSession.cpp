// The private Wayland compositor of a test: weston's start and end, screenshots of its output
// through weston-screenshooter, and the client window found on them by the background colour.
#include "WestonSession.h"

#include <gtest/gtest.h>
#include <glob.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace e2e {
namespace {

// The socket's name inside the session's own runtime folder.
const std::string kSocket = "kalvo";

// A plain background, no panel, nothing that locks, fades or animates during a test.
constexpr uint8_t kBackground[3] = {0x30, 0x60, 0xC0};
const char* const kConfiguration =
    "[core]\nidle-time=0\n\n"
    "[shell]\nbackground-color=0xff3060c0\npanel-position=none\nlocking=false\n"
    "animation=none\nclose-animation=none\nstartup-animation=none\n";

// Levels by which a pixel may differ from a colour and still count as it.
constexpr int kTolerance = 12;
// Share of a row or column that must differ from the background for it to belong to the
// window: the pointer, which weston draws into the output, stays below it.
constexpr double kWindowShare = 0.2;
// The client area's pixels are black (the form's clear colour) at its edges.
constexpr int kBlack = 16;

bool Near(const uint8_t* p, const uint8_t* colour) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(p[c] - colour[c]) > kTolerance) return false;
    return true;
}

bool Black(const uint8_t* p) { return std::max({p[0], p[1], p[2]}) < kBlack; }

// The bounding box, inside `area`, of the rows and columns in which `member` holds for more
// than the given share of the area's width or height.
template <class F>
Rect DenseBox(const Image& image, const Rect& area, double share, F member) {
    std::vector<int> rows(size_t(area.Height), 0), columns(size_t(area.Width), 0);
    for (int y = 0; y < area.Height; ++y)
        for (int x = 0; x < area.Width; ++x)
            if (member(image.Pixel(area.X + x, area.Y + y))) ++rows[size_t(y)], ++columns[size_t(x)];
    const auto span = [](const std::vector<int>& counts, double least, int& first, int& last) {
        first = -1;
        for (int i = 0; i < int(counts.size()); ++i)
            if (counts[size_t(i)] > least) {
                if (first < 0) first = i;
                last = i;
            }
        return first >= 0;
    };
    int x0, x1, y0, y1;
    if (!span(rows, area.Width * share, y0, y1) || !span(columns, area.Height * share, x0, x1)) return {};
    return {area.X + x0, area.Y + y0, x1 - x0 + 1, y1 - y0 + 1};
}

Image ReadPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, most = 0;
    in >> magic >> width >> height >> most;
    in.get();
    if (!in || magic != "P6" || most != 255 || width <= 0 || height <= 0) Fail("not a picture: " + path);
    Image image(width, height);
    in.read(reinterpret_cast<char*>(image.Pixel(0, 0)), std::streamsize(width) * height * 3);
    if (!in) Fail("picture cut short: " + path);
    return image;
}

}  // namespace

Image Crop(const Image& image, const Rect& region) {
    Image part(region.Width, region.Height);
    for (int y = 0; y < region.Height; ++y)
        std::copy_n(image.Pixel(region.X, region.Y + y), size_t(region.Width) * 3, part.Pixel(0, y));
    return part;
}

std::optional<OutputWindow> FindOutputWindow(const Image& output) {
    const Rect frame = DenseBox(output, output.Bounds(), kWindowShare, [](const uint8_t* p) {
        return !Near(p, kBackground);
    });
    if (frame.Empty()) return std::nullopt;
    // Qt's title bar and borders are light; the client area is black round the teapot.
    const Rect client = DenseBox(output, frame, kWindowShare, Black);
    if (client.Empty()) return std::nullopt;
    return OutputWindow{frame, client};
}

WestonSession::WestonSession(int scale) {
    Start({"--backend=headless-backend.so", "--width=1280", "--height=1024", "--scale=" + std::to_string(scale)},
          {{"DISPLAY", ""}});
}

WestonSession::WestonSession(XSession& x) {
    Start({"--backend=x11-backend.so", "--width=1024", "--height=768", "--output-count=1"}, x.Environment());
    FWindow = x.FindWindow("^Weston Compositor");
}

void WestonSession::Start(const std::vector<std::string>& backend, const std::map<std::string, std::string>& env) {
    char dir[] = "/tmp/kalvo-weston-XXXXXX";  // mkdtemp makes it with mode 700, as Wayland asks
    if (!mkdtemp(dir)) Fail("mkdtemp failed");
    FDir = dir;
    std::ofstream(FDir + "/weston.ini") << kConfiguration;

    std::vector<std::string> argv{"weston", "--use-pixman", "--socket=" + kSocket, "--debug",
                                  "--config=" + FDir + "/weston.ini"};
    argv.insert(argv.end(), backend.begin(), backend.end());
    std::map<std::string, std::string> westonEnv = env;
    westonEnv["XDG_RUNTIME_DIR"] = FDir;
    westonEnv["WAYLAND_DISPLAY"] = "";
    FWeston.emplace(argv, westonEnv, FDir, Streams::kDiscard);
    // Ready once its shell has drawn the background.
    const bool ready = WaitUntil([&] {
        if (!FWeston->Running()) Fail("weston ended at its start");
        if (!std::filesystem::exists(FDir + "/" + kSocket)) return false;
        const Image shot = Screenshot();
        return shot.Width() > 0 && Near(shot.Pixel(0, 0), kBackground);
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
    std::error_code ignored;
    std::filesystem::remove_all(FDir, ignored);
}

std::map<std::string, std::string> WestonSession::Environment(std::map<std::string, std::string> base) const {
    base["WAYLAND_DISPLAY"] = kSocket;
    base["XDG_RUNTIME_DIR"] = FDir;
    base["QT_QPA_PLATFORM"] = "wayland";
    return base;
}

Child WestonSession::Launch(const std::string& program, const std::string& workdir,
                            const std::map<std::string, std::string>& base) {
    return Child({program}, Environment(base), workdir);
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

std::optional<Image> WestonSession::WaitForPicture(const std::function<bool(const Image&)>& pred,
                                                   milliseconds timeout) {
    Image shot;
    if (!WaitUntil([&] { return pred(shot = Screenshot()); }, timeout)) return std::nullopt;
    return shot;
}

}  // namespace e2e
