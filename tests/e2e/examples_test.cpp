// End-to-end: the examples as a user runs them, the README's own form, two forms at once and
// the surface viewer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "weston_session.h"
#include "harness.h"
#include "surface_pictures.h"

namespace e2e {
namespace {

const char* const kOwnForm = KALVO_OWN_FORM;
const char* const kTwoForms = KALVO_TWO_FORMS;
const char* const kSurface = KALVO_SURFACE;
// The README's form clears to this ground.
constexpr uint8_t kOwnGround[3] = {0x10, 0x20, 0x30};

bool Near(const uint8_t* P, const uint8_t Colour[3]) {
    constexpr int kTolerance = 3;
    for (int c = 0; c < 3; ++c)
        if (std::abs(P[c] - Colour[c]) > kTolerance) return false;
    return true;
}

// Pixels of the picture that pass the test.
long Count(const Image& Picture, const std::function<bool(const uint8_t*)>& Pass) {
    long n = 0;
    for (int y = 0; y < Picture.Height(); ++y)
        for (int x = 0; x < Picture.Width(); ++x) n += Pass(Picture.Pixel(x, y)) ? 1 : 0;
    return n;
}

// The shapes' colours, lit from the front or only by the ambient light from behind.
bool Grey(const uint8_t* P) {
    return std::min({P[0], P[1], P[2]}) > 50 && std::max({P[0], P[1], P[2]}) - std::min({P[0], P[1], P[2]}) < 25;
}
bool Yellow(const uint8_t* P) { return P[0] > 50 && P[1] > P[0] * 6 / 10 && P[1] < P[0] && P[2] < P[0] / 4; }
bool White(const uint8_t* P) { return P[0] > 200 && P[1] > 200 && P[2] > 200; }

// A picture on a ground of one colour at all four corners, with a good number of pixels of the
// shape's colour and none of the other's.
::testing::AssertionResult ShowsShape(const Image& Shot, const uint8_t Ground[3], bool (*Shape)(const uint8_t*),
                                      bool (*Other)(const uint8_t*)) {
    constexpr long kLeast = 2000;
    const int right = Shot.Width() - 3, bottom = Shot.Height() - 3;
    for (const auto& [x, y] : {std::pair{2, 2}, {right, 2}, {2, bottom}, {right, bottom}})
        if (!Near(Shot.Pixel(x, y), Ground))
            return ::testing::AssertionFailure() << "the corner at " << x << "," << y << " is not the ground";
    const long own = Count(Shot, Shape), others = Count(Shot, Other);
    if (own < kLeast || others > 0)
        return ::testing::AssertionFailure() << own << " pixels of its shape, " << others << " of the other's";
    return ::testing::AssertionSuccess();
}

// Whether the frame stands in the middle of the screen, to a pixel (an odd leftover cannot
// split evenly). The area for windows is the whole screen: openbox here has no panel.
bool Centred(const Rect& Frame, const Size& Screen) {
    return std::abs(2 * Frame.X + Frame.Width - Screen.Width) <= 1 &&
           std::abs(2 * Frame.Y + Frame.Height - Screen.Height) <= 1;
}

// ---- The README's own form ------------------------------------------------------------------

TEST(OwnFormTest, OpensCentredAt800x600WithItsCaptionAndDrawsAtOnce) {
    XSession x;
    Child app = x.Launch(kOwnForm, "");
    const WindowId window = x.FindWindow("^Trójkąt$");
    // Its first picture with anything of the white triangle is the whole picture.
    const auto first = x.WaitForPicture(window, [](const Image& Shot) { return Count(Shot, White) > 0; });
    ASSERT_TRUE(first) << "no triangle";
    EXPECT_TRUE(ShowsShape(*first, kOwnGround, Grey, Yellow));
    const Rect client = x.ClientGeometry(window);
    EXPECT_EQ(client.Width, 800);
    EXPECT_EQ(client.Height, 600);

    // The frame stands in the middle of the screen once the window manager has decorated it.
    const Size screen = x.ScreenSize();
    Margins margins;
    Rect frame;
    EXPECT_TRUE(WaitUntil([&] {
        margins = x.FrameExtents(window);
        frame = OuterFrame(x.ClientGeometry(window), margins);
        return !margins.Zero() && Centred(frame, screen);
    })) << "frame at " << Describe(frame);

    x.Close(window);
    EXPECT_EQ(app.WaitExit(), 0);
}

// Qt draws the decoration itself and passes the form's picture on with its alpha, which the
// form clears to 0: the ground must still show, not the black of a transparent window.
TEST(OwnFormTest, ShowsItsGroundOnANativeWaylandWindow) {
    // Most of the window's frame on the output is the client area's ground.
    constexpr double kGroundShare = 0.5;
    WestonSession wayland;
    Child app = wayland.Launch(kOwnForm, "", {});
    const auto ground = [](const uint8_t* P) { return Near(P, kOwnGround); };
    long seen = 0;
    const auto showsGround = [&](const Image& Output) {
        const Rect frame = WindowFrame(Output);
        seen = frame.Empty() ? 0 : Count(Crop(Output, frame), ground);
        return !frame.Empty() && double(seen) > frame.Width * frame.Height * kGroundShare;
    };
    EXPECT_TRUE(wayland.WaitForPicture(showsGround)) << seen << " pixels of the ground on the window";
    EXPECT_TRUE(app.Running());
}

// ---- Two forms at once ----------------------------------------------------------------------

TEST(TwoFormsTest, EachDrawsItsOwnSpinningPictureAndClosingTheSecondKeepsTheFirst) {
    constexpr uint8_t kRed[3] = {0x60, 0, 0}, kGreen[3] = {0, 0x40, 0};
    const std::string triangleTitle = "^Dwie formy: trójkąt$", squareTitle = "^Dwie formy: kwadrat$";
    XSession x;
    Child app = x.Launch(kTwoForms, "");
    const WindowId triangle = x.FindWindow(triangleTitle), square = x.FindWindow(squareTitle);
    // Each form sets its place itself once the window manager has framed it, and would undo a
    // move that came before: wait until the triangle's frame stands in the middle of the screen
    // and the square's a cascade step right of and below it, in front of it.
    constexpr int kCascadeStep = 32;
    const Size screen = x.ScreenSize();
    Rect first, second;
    ASSERT_TRUE(WaitUntil([&] {
        const Margins a = x.FrameExtents(triangle), b = x.FrameExtents(square);
        first = OuterFrame(x.ClientGeometry(triangle), a);
        second = OuterFrame(x.ClientGeometry(square), b);
        return !a.Zero() && !b.Zero() && Centred(first, screen) && second.X == first.X + kCascadeStep &&
               second.Y == first.Y + kCascadeStep;
    })) << "the triangle's frame at " << Describe(first) << ", the square's at " << Describe(second);

    // Then move them apart.
    const auto moveTo = [&](WindowId Window, int Left) {
        Child move({"xdotool", "windowmove", std::to_string(Window), std::to_string(Left), "0"}, x.Environment(), "",
                   Streams::kDiscard);
        return move.WaitExit() == 0;
    };
    constexpr int kSquareLeft = 700;
    ASSERT_TRUE(moveTo(triangle, 0) && moveTo(square, kSquareLeft));
    ASSERT_TRUE(WaitUntil([&] {
        const Rect a = x.ClientGeometry(triangle), b = x.ClientGeometry(square);
        return a.X + a.Width < b.X && b.X >= kSquareLeft;
    })) << "the windows did not move apart";

    // Each spins, so a picture may show its shape edge on: wait for one that shows it.
    const auto showsTriangle = [&](const Image& Shot) { return bool(ShowsShape(Shot, kRed, Grey, Yellow)); };
    const auto showsSquare = [&](const Image& Shot) { return bool(ShowsShape(Shot, kGreen, Yellow, Grey)); };
    EXPECT_TRUE(x.WaitForPicture(triangle, showsTriangle))
        << ShowsShape(x.Screenshot(triangle), kRed, Grey, Yellow).message();
    EXPECT_TRUE(x.WaitForPicture(square, showsSquare)) << ShowsShape(x.Screenshot(square), kGreen, Yellow, Grey).message();
    EXPECT_TRUE(x.KeepsChanging(triangle)) << "the triangle does not spin";
    EXPECT_TRUE(x.KeepsChanging(square)) << "the square does not spin";

    // Closing the second form hides it; the first draws on, the program runs on.
    x.Close(square);
    EXPECT_TRUE(x.WaitWindowGone(squareTitle));
    EXPECT_TRUE(x.KeepsChanging(triangle)) << "the triangle stopped with the square";
    EXPECT_TRUE(x.WaitForPicture(triangle, showsTriangle));
    EXPECT_TRUE(app.Running());

    // Closing the main form ends the program.
    x.Close(triangle);
    EXPECT_EQ(app.WaitExit(), 0);
}

// ---- The surface viewer ---------------------------------------------------------------------

namespace fs = std::filesystem;

// The local time's name stamps of the seconds from Start to Start + Seconds, as the viewer
// names its frames.
std::vector<std::string> FrameStamps(std::time_t Start, int Seconds) {
    std::vector<std::string> stamps;
    for (std::time_t t = Start; t <= Start + Seconds; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "surface-%Y%m%d-%H%M%S", &local);
        stamps.push_back(stamp);
    }
    return stamps;
}

TEST(SurfaceTest, ShowsItsJpegOnTheFieldWithWireframeAndCameraResetAndSavesFramesUnderNewNames) {
    // Local time 5:45 ahead of UTC, in the test as in the viewer: a name in UTC would not match.
    const std::string zone = "KLV-5:45";
    setenv("TZ", zone.c_str(), 1);
    tzset();
    const ImageFiles::TempDir folder;
    const std::string jpeg = folder.Write("red-blue.jpg", RedBlueJpeg());
    // Every name of the next minute taken, with its -2: the frames must come out as -3 or later.
    constexpr int kSeconds = 60;
    std::set<std::string> taken;
    for (const std::string& stamp : FrameStamps(std::time(nullptr), kSeconds))
        for (const char* suffix : {".png", "-2.png"}) taken.insert(folder.Write(stamp + suffix, {}));

    XSession x;
    Child app = x.Launch({kSurface, jpeg}, folder.Path(), {{"TZ", zone}}, Streams::kCaptureStdout);
    const WindowId window = x.FindWindow("^Powierzchnia$");
    const auto first = x.WaitForPicture(window, [](const Image& Shot) { return bool(ShowsRedAndBlue(Shot)); });
    ASSERT_TRUE(first) << ShowsRedAndBlue(x.Screenshot(window)).message();
    const auto ground = [](const uint8_t* P) {
        constexpr uint8_t kGround[3] = {0x18, 0x20, 0x30};
        return Near(P, kGround);
    };

    // W: the wireframe shows the ground between its lines; W again: the surface as before.
    x.Key(window, "w");
    EXPECT_TRUE(x.WaitForPicture(window, [&](const Image& Shot) { return Count(Shot, ground) > Count(*first, ground) + 20000; }))
        << "no wireframe";
    x.Key(window, "w");
    EXPECT_TRUE(x.WaitForPicture(window, [&](const Image& Shot) { return Difference(Shot, *first) == 0; }));

    // Zoomed by the wheel and moved by a right drag, then R: the first picture again.
    x.MouseMove(window, 300, 200);
    x.Click(4);
    x.Click(4);
    x.MouseDown(3);
    x.MouseMove(window, 380, 260);
    x.MouseUp(3);
    EXPECT_TRUE(x.WaitForPicture(window, [&](const Image& Shot) { return Difference(Shot, *first) > 0.05; }))
        << "the camera did not move";
    x.Key(window, "r");
    EXPECT_TRUE(x.WaitForPicture(window, [&](const Image& Shot) { return Difference(Shot, *first) == 0; }))
        << "R did not bring the first camera back";

    // F12 twice: two new pictures of the window's size, each path on its own line.
    x.Key(window, "F12", 2);
    const Rect client = x.ClientGeometry(window);
    x.Close(window);
    EXPECT_EQ(app.WaitExit(), 0);
    std::istringstream lines(app.Output());
    std::vector<std::string> saved;
    for (std::string line; std::getline(lines, line);) saved.push_back(line);
    ASSERT_EQ(saved.size(), 2u) << app.Output();
    EXPECT_NE(saved[0], saved[1]);
    const std::regex name("surface-[0-9]{8}-[0-9]{6}-([0-9]+)\\.png");
    for (const std::string& path : saved) {
        std::smatch match;
        const std::string file = fs::path(path).filename().string();
        ASSERT_TRUE(std::regex_match(file, match, name)) << path;
        EXPECT_GE(std::stoi(match[1]), 3) << path << " should have passed the taken names";
        EXPECT_EQ(fs::path(path), fs::canonical(folder.Path()) / file);
        EXPECT_EQ(taken.count(folder.Path() + "/" + file), 0u);
        const Size size = PngSize(path);
        EXPECT_EQ(size.Width, client.Width) << path;
        EXPECT_EQ(size.Height, client.Height) << path;
    }
    for (const std::string& file : taken) EXPECT_EQ(fs::file_size(file), 0u) << file << " was overwritten";
}

}  // namespace
}  // namespace e2e
