// End-to-end: the feature keys' visible effects on the stopped teapot, on X's US layout and on
// other layouts and keymaps.
#include <ostream>
#include <stdexcept>
#include <string>

#include "viewer.h"

namespace e2e {
namespace {

enum class Effect {
    kBlueWalls,   // the room's blue walls at all four edges of the window
    kLosesGreen,  // most of the teapot's green gone, the teapot still there
    kBrightness,  // the mean grey around the teapot changed by at least `Amount` (signed)
    kAmbient,     // kBrightness, against a picture taken after one press already
};

struct FeatureKey {
    const char* Name;
    const char* Keysym;  // unshifted: a shifted key runs no command
    int Presses;
    Effect Kind;
    double Amount;
};

void PrintTo(const FeatureKey& Key, std::ostream* Out) { *Out << Key.Name; }

const FeatureKey kFeatureKeys[] = {
    {"N_ShowsTheBlueRoom", "n", 1, Effect::kBlueWalls, 0},
    {"M_FogMakesItWhiter", "m", 1, Effect::kBrightness, +4},
    {"T_TexturingOff", "t", 1, Effect::kLosesGreen, 0},
    {"Digit1_Light1Off", "1", 1, Effect::kBrightness, -4},
    {"Digit4_Light4Off", "4", 1, Effect::kBrightness, -1},
    // Ten ambient steps (0.1 in all) change little, as much of the teapot is lit near the top of
    // the range already: about one grey level across its box, which holds black background too.
    {"Plus_MoreAmbientLight", "equal", 10, Effect::kAmbient, +0.5},
    {"Minus_LessAmbientLight", "minus", 10, Effect::kAmbient, -0.5},
};

double Brightness(const Image& Picture, const Rect& Teapot) { return MeanColour(Picture, Teapot).Grey(); }

// An ambient key runs the lighting set-up again, which also places light 4 afresh under the
// camera of the last frame, where the click stopped the spin: its first press turns that light
// by an angle left to chance, which can change the teapot's grey by more than ten ambient steps
// do. The picture after that press is the measure, known to be drawn once light 1, switched off
// before it, is lit again by the set-up.
Image AfterFirstPress(XSession& Session, WindowId Window, const char* Keysym, const Image& Stopped,
                      const Rect& Teapot) {
    constexpr double kLight1Share = 4;  // grey that light 1 at least adds around the teapot
    const double lit = Brightness(Stopped, Teapot);
    Session.Key(Window, "1");
    const auto dark = Session.WaitForPicture(
        Window, [&](const Image& Shot) { return Brightness(Shot, Teapot) <= lit - kLight1Share; });
    if (!dark) throw std::runtime_error("light 1 did not go off");
    const double unlit = Brightness(*dark, Teapot);
    Session.Key(Window, Keysym);
    const auto relit = Session.WaitForPicture(
        Window, [&](const Image& Shot) { return Brightness(Shot, Teapot) > (lit + unlit) / 2; });
    if (!relit) throw std::runtime_error(std::string("the first press of ") + Keysym + " did not light light 1 again");
    return *relit;
}

// Whether the picture after the presses shows the key's effect, against the one before.
bool Shows(const FeatureKey& Key, const Image& Before, const Image& After, const Rect& Teapot) {
    switch (Key.Kind) {
        case Effect::kBlueWalls:
            for (const Rect& edge : Edges(After)) {
                const Rgb c = MeanColour(After, edge);
                if (!(c.B > 60 && c.B > c.R + 40 && c.B > c.G + 40)) return false;
            }
            return true;
        case Effect::kLosesGreen:
            return GreenishFraction(After, Teapot) < GreenishFraction(Before, Teapot) / 4 &&
                   !ContentBox(After).Empty();
        case Effect::kBrightness:
        case Effect::kAmbient: {
            const double change = Brightness(After, Teapot) - Brightness(Before, Teapot);
            return Key.Amount > 0 ? change >= Key.Amount : change <= Key.Amount;
        }
    }
    return false;
}

// Presses the key on the stopped teapot and looks for its effect.
void ExpectEffect(XSession& Session, WindowId Window, const FeatureKey& Key) {
    const Image stopped = StopSpin(Session, Window);
    const Rect teapot = ContentBox(stopped);
    const Image before =
        Key.Kind == Effect::kAmbient ? AfterFirstPress(Session, Window, Key.Keysym, stopped, teapot) : stopped;
    Session.Key(Window, Key.Keysym, Key.Presses);
    const bool shown = Session.WaitForPicture(Window, [&](const Image& Shot) {
                           return Shows(Key, before, Shot, teapot);
                       }).has_value();
    if (shown) return;
    const Image now = Session.Screenshot(Window);
    ADD_FAILURE() << "no effect seen; around the teapot: grey " << Brightness(before, teapot) << " before, "
                  << Brightness(now, teapot) << " now; green fraction " << GreenishFraction(before, teapot)
                  << " before, " << GreenishFraction(now, teapot) << " now";
}

class FeatureKeyTest : public ViewerTest, public ::testing::WithParamInterface<FeatureKey> {};

TEST_P(FeatureKeyTest, ShowsItsEffect) { ExpectEffect(FSession, FWindow, GetParam()); }

INSTANTIATE_TEST_SUITE_P(Keys, FeatureKeyTest, ::testing::ValuesIn(kFeatureKeys),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// --- other keyboard layouts ---
// The session above types on X's US layout. A feature key typed by its symbol on another
// layout, or on a keymap of one's own that puts letters where the digits are (as a virtual
// keyboard's may): digits and letters go by their symbol, other keys by their place.

struct LayoutKey {
    const char* Layout;  // setxkbmap's, or one of the test's own (tests/e2e/xkb)
    FeatureKey Key;
};

const LayoutKey kLayoutKeys[] = {
    {"digitletters", {"N_ShowsTheBlueRoom", "n", 1, Effect::kBlueWalls, 0}},  // on keycode 10
    {"digitletters", {"Digit1_Light1Off", "1", 1, Effect::kBrightness, -4}},
    {"fr", {"Ampersand_Light1Off", "ampersand", 1, Effect::kBrightness, -4}},  // 1 is Shift+&
    {"fr", {"M_FogMakesItWhiter", "m", 1, Effect::kBrightness, +4}},         // where US has ;
    {"pl", {"Digit4_Light4Off", "4", 1, Effect::kBrightness, -1}},
    {"pl", {"T_TexturingOff", "t", 1, Effect::kLosesGreen, 0}},
};

void PrintTo(const LayoutKey& Key, std::ostream* Out) { *Out << Key.Layout << " " << Key.Key.Name; }

// Loads the layout into the session's keyboard.
void LoadLayout(XSession& Session, const std::string& Layout) {
    const std::string own = KALVO_XKB_DIR;
    Child load({"sh", "-c",
                "setxkbmap -I\"$1\" -layout \"$2\" -print | xkbcomp -w0 -I\"$1\" - \"$DISPLAY\"", "sh", own, Layout},
               Session.Environment());
    if (load.WaitExit() != 0) Fail("cannot load the keyboard layout " + Layout);
}

class LayoutKeyTest : public ViewerTest, public ::testing::WithParamInterface<LayoutKey> {
protected:
    LayoutKeyTest() : ViewerTest([](XSession& Session) { LoadLayout(Session, GetParam().Layout); }) {}
};

TEST_P(LayoutKeyTest, ShowsItsEffect) { ExpectEffect(FSession, FWindow, GetParam().Key); }

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutKeyTest, ::testing::ValuesIn(kLayoutKeys), [](const auto& Info) {
    return std::string(Info.param.Layout) + "_" + Info.param.Key.Name;
});

}  // namespace
}  // namespace e2e
