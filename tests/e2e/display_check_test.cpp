// End-to-end: the viewer started under every mix of QT_QPA_PLATFORM, DISPLAY and
// WAYLAND_DISPLAY. Where no window system opens it says so in one line on stderr and ends with
// exit code 1; where one opens it shows a window there (or the error box), which then ends it
// with exit code 0.
// Its --help and --version, which need none.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <regex>

#include "weston_session.h"
#include "viewer.h"

namespace e2e {
namespace {

enum class Display { kUnset, kNoServer, kLive };
enum class Wayland { kUnset, kNoSocket, kLive };
enum class Outcome {
    kLine,          // the one line on stderr, no window
    kXWindow,       // the main window on the X server
    kWaylandTeapot, // the main window on the compositor (GLUT has its X server)
    kWaylandBox,    // the error box on the compositor: GLUT finds no X server
};

struct Row {
    const char* platform;  // QT_QPA_PLATFORM, "" for unset
    Display display;
    Wayland wayland;
    Outcome outcome;
    // For the line: a pattern of what it names in its parentheses, as tried; null for any.
    const char* tried = nullptr;
};

const char* const kLine = "no display can be opened";

// Qt tries QT_QPA_PLATFORM's list in its order; without it, Wayland first when WAYLAND_DISPLAY
// is set, then X.
const Row kRows[] = {
    {"", Display::kUnset, Wayland::kUnset, Outcome::kLine, "DISPLAY or WAYLAND_DISPLAY"},
    {"", Display::kUnset, Wayland::kNoSocket, Outcome::kLine},
    {"", Display::kUnset, Wayland::kLive, Outcome::kWaylandBox},
    {"", Display::kNoServer, Wayland::kUnset, Outcome::kLine},
    {"", Display::kNoServer, Wayland::kNoSocket, Outcome::kLine},
    {"", Display::kNoServer, Wayland::kLive, Outcome::kWaylandBox},
    {"", Display::kLive, Wayland::kUnset, Outcome::kXWindow},
    {"", Display::kLive, Wayland::kNoSocket, Outcome::kXWindow},
    {"", Display::kLive, Wayland::kLive, Outcome::kWaylandTeapot},
    {"xcb", Display::kUnset, Wayland::kUnset, Outcome::kLine},
    {"xcb", Display::kUnset, Wayland::kNoSocket, Outcome::kLine},
    {"xcb", Display::kUnset, Wayland::kLive, Outcome::kLine},
    {"xcb", Display::kNoServer, Wayland::kUnset, Outcome::kLine},
    {"xcb", Display::kNoServer, Wayland::kNoSocket, Outcome::kLine},
    {"xcb", Display::kNoServer, Wayland::kLive, Outcome::kLine, "QT_QPA_PLATFORM=xcb: X display :999999"},
    {"xcb", Display::kLive, Wayland::kUnset, Outcome::kXWindow},
    {"xcb", Display::kLive, Wayland::kNoSocket, Outcome::kXWindow},
    {"xcb", Display::kLive, Wayland::kLive, Outcome::kXWindow},
    {"wayland", Display::kUnset, Wayland::kUnset, Outcome::kLine},
    {"wayland", Display::kUnset, Wayland::kNoSocket, Outcome::kLine,
     "QT_QPA_PLATFORM=wayland: Wayland socket /.*/kalvo-no-such-socket"},
    {"wayland", Display::kUnset, Wayland::kLive, Outcome::kWaylandBox},
    {"wayland", Display::kNoServer, Wayland::kUnset, Outcome::kLine},
    {"wayland", Display::kNoServer, Wayland::kNoSocket, Outcome::kLine},
    {"wayland", Display::kNoServer, Wayland::kLive, Outcome::kWaylandBox},
    {"wayland", Display::kLive, Wayland::kUnset, Outcome::kLine, "QT_QPA_PLATFORM=wayland: Wayland socket /.*/wayland-0"},
    {"wayland", Display::kLive, Wayland::kNoSocket, Outcome::kLine},
    {"wayland", Display::kLive, Wayland::kLive, Outcome::kWaylandTeapot},
    {"wayland;xcb", Display::kUnset, Wayland::kUnset, Outcome::kLine},
    {"wayland;xcb", Display::kUnset, Wayland::kNoSocket, Outcome::kLine},
    {"wayland;xcb", Display::kUnset, Wayland::kLive, Outcome::kWaylandBox},
    {"wayland;xcb", Display::kNoServer, Wayland::kUnset, Outcome::kLine},
    {"wayland;xcb", Display::kNoServer, Wayland::kNoSocket, Outcome::kLine,
     "QT_QPA_PLATFORM=wayland;xcb: Wayland socket /.*/kalvo-no-such-socket, X display :999999"},
    {"wayland;xcb", Display::kNoServer, Wayland::kLive, Outcome::kWaylandBox},
    {"wayland;xcb", Display::kLive, Wayland::kUnset, Outcome::kXWindow},
    {"wayland;xcb", Display::kLive, Wayland::kNoSocket, Outcome::kXWindow},
    {"wayland;xcb", Display::kLive, Wayland::kLive, Outcome::kWaylandTeapot},
    // Platforms that Qt only knows once it tries them: one it has no plugin for, and one that
    // starts without a screen (a framebuffer device that is not there).
    {"nonsense", Display::kLive, Wayland::kLive, Outcome::kLine, "QT_QPA_PLATFORM=nonsense"},
    {"linuxfb:fb=/nonexistent/fb0", Display::kLive, Wayland::kLive, Outcome::kLine},
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
    const char* const displays[] = {"unset", "no server", "live"};
    const char* const waylands[] = {"unset", "no socket", "live"};
    return out << "QT_QPA_PLATFORM " << (*row.platform ? row.platform : "unset") << ", DISPLAY "
               << displays[int(row.display)] << ", WAYLAND_DISPLAY " << waylands[int(row.wayland)];
}

// One X session with a compositor as its window, which passes that session's keys on to its
// own clients; the table runs in them row by row.
TEST(DisplayCheckTest, WithoutAWindowSystemEndsWith1AndWithAWindowWith0) {
    XSession x;
    WestonSession wayland(x);
    const std::map<std::string, std::string> compositor = wayland.Environment({});
    const Image empty = wayland.Screenshot();
    for (const Row& row : kRows) {
        SCOPED_TRACE(testing::Message() << row);
        std::map<std::string, std::string> env = x.Environment();
        env["QT_QPA_PLATFORM"] = row.platform;
        env["XDG_SESSION_TYPE"] = "";
        env["XDG_RUNTIME_DIR"] = compositor.at("XDG_RUNTIME_DIR");
        if (row.display != Display::kLive) env["DISPLAY"] = row.display == Display::kUnset ? "" : ":999999";
        env["WAYLAND_DISPLAY"] = row.wayland == Wayland::kLive     ? compositor.at("WAYLAND_DISPLAY")
                                 : row.wayland == Wayland::kNoSocket ? "kalvo-no-such-socket"
                                                                     : "";
        // stderr into the captured stdout, to find the line in it.
        Child app({"/bin/sh", "-c", "exec \"$0\" 2>&1", kProgram}, env, kAssets, Streams::kCaptureStdout);
        switch (row.outcome) {
            case Outcome::kLine: break;
            case Outcome::kXWindow: {
                const WindowId window = x.FindWindow(kMainTitle);
                x.Close(window);
                break;
            }
            case Outcome::kWaylandTeapot:
            case Outcome::kWaylandBox:
                EXPECT_TRUE(wayland.WaitForPicture([&](const Image& shot) { return Difference(empty, shot) > 0.02; }))
                    << "no window on the compositor";
                // The window may show before it takes keys: press again while it is still there.
                WaitUntil([&] {
                    x.Key(wayland.Window(), row.outcome == Outcome::kWaylandBox ? "Return" : "Escape");
                    return WaitUntil([&] { return Difference(empty, wayland.Screenshot()) < 0.02; },
                                     milliseconds(2000));
                });
                break;
        }
        EXPECT_EQ(app.WaitExit(), row.outcome == Outcome::kLine ? 1 : 0);
        const std::string output = app.Output();
        EXPECT_EQ(output.find(kLine) != std::string::npos, row.outcome == Outcome::kLine) << output;
        if (row.outcome == Outcome::kLine) {
            EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << "one line: " << output;
            if (row.tried) {
                EXPECT_TRUE(std::regex_search(output, std::regex(std::string(kLine) + " \\(" + row.tried + "\\)\n")))
                    << "the line names what was tried: " << row.tried << "\n" << output;
            }
        }
        if (row.outcome != Outcome::kLine) {
            EXPECT_TRUE(WaitUntil([&] { return Difference(empty, wayland.Screenshot()) < 0.02; }))
                << "the compositor still shows a window";
        }
    }
}

// --help and --version need no window system; an answer that cannot be written is a failure.
TEST(OptionTest, AnAnswerThatCannotBeWrittenEndsWithExitCode1AndSaysWhy) {
    struct Case {
        const char* Option;
        const char* Output;  // where standard output goes
        int Code;
        bool Says;  // a line on standard error
    };
    for (const Case& c : {Case{"--help", "/dev/full", 1, true}, Case{"--version", "/dev/full", 1, true},
                          Case{"--help", "/dev/null", 0, false}, Case{"--version", "/dev/null", 0, false}}) {
        SCOPED_TRACE(testing::Message() << c.Option << " > " << c.Output);
        // stderr into the captured stdout, stdout to the file.
        Child app({"/bin/sh", "-c", "exec \"$0\" \"$1\" 2>&1 >\"$2\"", kProgram, c.Option, c.Output},
                  {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, "", Streams::kCaptureStdout);
        const std::string said = app.Output();
        EXPECT_EQ(app.WaitExit(), c.Code);
        EXPECT_EQ(said.find("cannot write to standard output") != std::string::npos, c.Says) << said;
    }
}

}  // namespace
}  // namespace e2e
