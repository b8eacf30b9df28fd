// End-to-end on a native Wayland window with real input: the viewer under weston's X11 backend,
// which runs as a window of the test's own X server and takes its keyboard and mouse from
// xdotool; GLUT opens the same X server, or none at all.
#include <algorithm>
#include <iterator>
#include <sstream>

#include "weston_session.h"
#include "viewer.h"

namespace e2e {
namespace {

// Where Qt's decoration puts its maximise button: from the frame's right edge and top.
constexpr int kMaximiseFromRight = 40;
constexpr int kButtonFromTop = 15;

class WaylandInputTest : public ::testing::Test {
protected:
    WaylandInputTest() : FWayland(FSession), FApp(FWayland.Launch(kProgram, kAssets, FSession.Environment())) {}

    // Waits until the window stands where `Placed` accepts and shows the demo's picture.
    OutputWindow WaitForTeapot(const std::function<bool(const OutputWindow&)>& Placed = {}) {
        std::optional<OutputWindow> window;
        ::testing::AssertionResult looks = ::testing::AssertionFailure() << "no window";
        const bool seen = FWayland.WaitForPicture([&](const Image& Output) {
            window = FindOutputWindow(Output);
            if (!window) return false;
            if (Placed && !Placed(*window)) {
                const Rect& f = window->Frame;
                looks = ::testing::AssertionFailure() << "the window stands at " << f.X << "," << f.Y << " "
                                                      << f.Width << "x" << f.Height;
                return false;
            }
            looks = ShowsTheLitJadeTeapot(Crop(Output, window->Client));
            return bool(looks);
        }).has_value();
        if (!seen) throw std::runtime_error(std::string("the teapot is not as it should be: ") + looks.message());
        return *window;
    }

    // The client area once two pictures in a row are equal.
    Image SteadyClient(const OutputWindow& Window) {
        Image previous;
        const auto steady = FWayland.WaitForPicture([&](const Image& Output) {
            Image client = Crop(Output, Window.Client);
            const bool equal = Difference(previous, client) == 0.0;
            previous = std::move(client);
            return equal;
        });
        if (!steady) throw std::runtime_error("the picture does not stand still");
        return previous;
    }

    Image Client(const OutputWindow& Window) { return Crop(FWayland.Screenshot(), Window.Client); }

    void PointerTo(int X, int Y) { FSession.MouseMove(FWayland.Window(), X, Y); }
    // Out of the client area, where weston would draw the pointer into the picture.
    void ParkPointer() { PointerTo(1, 1); }
    void Key(const std::string& Keysym) { FSession.Key(FWayland.Window(), Keysym); }
    // A drag with a button from a point of the output, in ten steps; `AtTheEnd` runs before the
    // button is released.
    void Drag(int Button, int X, int Y, int Dx, int Dy, const std::function<void()>& AtTheEnd = {}) {
        PointerTo(X, Y);
        FSession.MouseDown(Button);
        for (int i = 1; i <= 10; ++i) PointerTo(X + Dx * i / 10, Y + Dy * i / 10);
        if (AtTheEnd) AtTheEnd();
        FSession.MouseUp(Button);
    }

    XSession FSession;
    WestonSession FWayland;
    Child FApp;
};

bool SameSize(const OutputWindow& A, const OutputWindow& B) {
    return A.Frame.Width == B.Frame.Width && A.Frame.Height == B.Frame.Height;
}

TEST_F(WaylandInputTest, TheMaximiseButtonIsTheUsersMaximiseAndReturnRestores) {
    const OutputWindow normal = WaitForTeapot();
    const Size output = {FWayland.Screenshot().Width(), FWayland.Screenshot().Height()};
    const auto maximised = [&](const OutputWindow& W) {
        return W.Frame.Width == output.Width && W.Frame.Height == output.Height;
    };
    const auto restored = [&](const OutputWindow& W) { return SameSize(W, normal); };

    PointerTo(normal.Frame.X + normal.Frame.Width - kMaximiseFromRight, normal.Frame.Y + kButtonFromTop);
    FSession.Click(1);
    ParkPointer();
    WaitForTeapot(maximised);
    // The form was told of the user's maximise: Return now restores.
    Key("Return");
    WaitForTeapot(restored);
    // And Return maximises and restores through the program's own requests.
    Key("Return");
    WaitForTeapot(maximised);
    Key("Return");
    WaitForTeapot(restored);
    EXPECT_TRUE(FApp.Running());
}

TEST_F(WaylandInputTest, KeysAndDragsActAsOnX11) {
    const OutputWindow window = WaitForTeapot();
    const int cx = window.Client.X + window.Client.Width / 2, cy = window.Client.Y + window.Client.Height / 2;
    // A click stops the spin.
    PointerTo(window.Client.X + window.Client.Width / 4, window.Client.Y + window.Client.Height / 4);
    FSession.Click(1);
    ParkPointer();
    const Image still = SteadyClient(window);
    const Rect teapot = ContentBox(still);

    Key("t");
    EXPECT_TRUE(FWayland.WaitForPicture([&](const Image& Output) {
        const Image client = Crop(Output, window.Client);
        return GreenishFraction(client, teapot) < GreenishFraction(still, teapot) / 4 && !ContentBox(client).Empty();
    })) << "T did not switch the texture off";
    Key("t");
    EXPECT_TRUE(FWayland.WaitForPicture([&](const Image& Output) {
        return Difference(Crop(Output, window.Client), still) == 0.0;
    })) << "T did not switch the texture on again";

    Key("n");
    EXPECT_TRUE(FWayland.WaitForPicture([&](const Image& Output) {
        const Image client = Crop(Output, window.Client);
        const auto edges = Edges(client);
        return std::all_of(edges.begin(), edges.end(), [&](const Rect& Edge) {
            const Rgb c = MeanColour(client, Edge);
            return c.B > 60 && c.B > c.R + 40 && c.B > c.G + 40;
        });
    })) << "N did not show the blue room";
    Key("n");

    // A right drag moves the teapot with the pointer.
    Drag(3, cx, cy, 150, 0);
    ParkPointer();
    EXPECT_TRUE(FWayland.WaitForPicture([&](const Image& Output) {
        const Rect moved = ContentBox(Crop(Output, window.Client));
        return moved.X > teapot.X + 50 && std::abs(moved.Y - teapot.Y) < 10;
    })) << "a right drag did not move the teapot to the right";

    // A left drag released while moving sets it spinning.
    Drag(1, cx, cy, 100, 0);
    ParkPointer();
    const Image released = Client(window);
    EXPECT_TRUE(FWayland.WaitForPicture([&](const Image& Output) {
        return Difference(Crop(Output, window.Client), released) > 0.01;
    })) << "no spin after the drag";
    EXPECT_GT(Difference(Client(window), Client(window)), 0.0) << "the spin stopped";
}

TEST_F(WaylandInputTest, ACornerDragResizesTheWindowAndTheTextureStays) {
    const OutputWindow before = WaitForTeapot();
    const int right = before.Frame.X + before.Frame.Width - 2, bottom = before.Frame.Y + before.Frame.Height - 2;
    const auto draggedSize = [&](const OutputWindow& W) {
        return W.Frame.Width == before.Frame.Width + 120 && W.Frame.Height == before.Frame.Height + 80;
    };
    // The compositor's sizes follow the pointer step by step, and the hand rests at the end as a
    // user's does: weston 14 ends a resize with a configure that leaves the size to the client,
    // and Qt 6.8 applies only the latest configure it has, so a release right on the last step
    // could keep the size before it.
    Drag(1, right, bottom, 120, 80, [&] {
        // Only the size: the pointer stands in the client's corner.
        EXPECT_TRUE(FWayland.WaitForPicture([&](const Image& Output) {
            const std::optional<OutputWindow> window = FindOutputWindow(Output);
            return window && draggedSize(*window);
        })) << "the window did not follow the drag to its end";
    });
    ParkPointer();
    // The release keeps the size.
    WaitForTeapot(draggedSize);
}

TEST_F(WaylandInputTest, EscapeEndsTheProgramWithExitCode0) {
    WaitForTeapot();
    Key("Escape");
    EXPECT_EQ(FApp.WaitExit(), 0);
}

// Words of an OCR text joined by single spaces, as a box's lines may break anywhere.
std::string Words(const std::string& Text) {
    std::istringstream in(Text);
    std::string words;
    for (std::string word; in >> word;) words += (words.empty() ? "" : " ") + word;
    return words;
}

TEST(WaylandWithoutXTest, TheErrorBoxSaysThatGlutNeedsAnXServerAndEnterEndsWithExitCode0) {
    XSession x;  // weston's own: the program gets no X display
    WestonSession wayland(x);
    std::map<std::string, std::string> env = x.Environment();
    env["DISPLAY"] = "";
    Child app = wayland.Launch(kProgram, kAssets, env);

    // The text's two lines, as OCR reads them (it may see a full stop at the end of a line).
    const char* const lines[] = {"Nie można połączyć się z serwerem X, którego wymaga GLUT",
                                 "(sprawdź zmienną DISPLAY)"};
    std::string words;
    // The box may show before its text is drawn.
    EXPECT_TRUE(wayland.WaitForPicture([&](const Image& Output) {
        const Rect box = WindowFrame(Output);
        if (box.Empty()) return false;
        words = Words(ReadText(Crop(Output, box), "pol"));
        return std::all_of(std::begin(lines), std::end(lines),
                           [&](const char* Line) { return words.find(Line) != std::string::npos; });
    })) << "the box reads: \"" << words << "\"";
    x.Key(wayland.Window(), "Return");
    EXPECT_TRUE(wayland.WaitForPicture([](const Image& Output) { return WindowFrame(Output).Empty(); }))
        << "Enter did not close the box";
    EXPECT_EQ(app.WaitExit(), 0);
}

}  // namespace
}  // namespace e2e
