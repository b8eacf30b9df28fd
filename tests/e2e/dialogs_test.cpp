// End-to-end with real dialogs: a program whose main form throws from its construction, or
// whose WinMain throws, shows one error box with the error's text, Enter closes it, and the
// program ends with exit code 0. A form that throws at every frame or set-up shows one box,
// whose repeats go to stderr, and Esc or the close box end it once the box is closed. The fonts
// the boxes are drawn with are the tests' own.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <ostream>
#include <set>
#include <sstream>
#include <utility>

#include "WestonSession.h"

namespace e2e {
namespace {

const char* const kFailingForm = KALVO_FAILING_FORM;
// The box carries the program's name as its title; the form's window never shows.
const std::string kBoxTitle = "^failing_form$";
const std::string kFormTitle = "^Kalvo";

struct Thrown {
    const char* Name;
    const char* Kind;   // what the program throws, as it takes it
    const char* Where;  // from the form's construction, or from WinMain outside the entry sequence
    const char* Text;   // the box's text, as OCR reads it (nothing but the button for "")
};

void PrintTo(const Thrown& Case, std::ostream* Out) { *Out << Case.Name; }

const Thrown kThrown[] = {
    {"AnyOtherObject_GivesAnEmptyBox", "int", "Create", ""},
    {"AnException_GivesItsText", "Exception", "Create", "Nie można utworzyć formy"},
    {"FromWinMain_AnyOtherObject_GivesAnEmptyBox", "int", "WinMain", ""},
    {"FromWinMain_AnException_GivesItsText", "Exception", "WinMain", "Nie można utworzyć formy"},
};

// The words OCR found, joined by single spaces: without the OK button's, and without single
// characters, which the box's icon may give.
std::string Words(const std::string& Text) {
    std::string words, word;
    for (size_t i = 0; i <= Text.size(); ++i) {
        if (i < Text.size() && !std::isspace(static_cast<unsigned char>(Text[i]))) {
            word += Text[i];
            continue;
        }
        if (word.size() > 1 && word != "OK") words += (words.empty() ? "" : " ") + word;
        word.clear();
    }
    return words;
}

class EscapedErrorTest : public ::testing::TestWithParam<Thrown> {};

TEST_P(EscapedErrorTest, ShowsOneErrorBoxThatEnterClosesAndExitsWithCodeZero) {
    const Thrown& thrown = GetParam();
    XSession x;
    Child app =
        x.Launch(kFailingForm, "", {{"FAILING_FORM_THROWS", thrown.Kind}, {"FAILING_FORM_WHERE", thrown.Where}});

    const WindowId box = x.FindWindow(kBoxTitle);
    std::string words;
    // The box may show before its text is drawn.
    EXPECT_TRUE(x.WaitForPicture(box, [&](const Image& Shot) {
        words = Words(ReadText(Shot, "pol"));
        return words == thrown.Text;
    })) << "the box reads: \"" << words << "\"";
    EXPECT_EQ(x.Search(kBoxTitle).size(), 1u) << "one box";
    EXPECT_TRUE(x.Search(kFormTitle).empty()) << "the half-made form was shown";

    x.Key(box, "Return");
    EXPECT_EQ(app.WaitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Thrown, EscapedErrorTest, ::testing::ValuesIn(kThrown),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The sessions' programs draw with the tests' own fonts, whatever the machine has installed or
// prefers: what OCR reads in a box is the same on every machine.
TEST(TestFontsTest, SessionsOfferTheTestsFontsAlone) {
    XSession x;
    WestonSession wayland;
    for (const auto& [name, env] : {std::pair{"X", x.Environment()}, std::pair{"Wayland", wayland.Environment({})}}) {
        SCOPED_TRACE(name);
        Child list({"fc-list", "--format", "%{family}\\n"}, env, "", Streams::kCaptureStdout);
        std::istringstream lines(list.Output());
        std::set<std::string> families;
        for (std::string family; std::getline(lines, family);) families.insert(family);
        EXPECT_EQ(families, (std::set<std::string>{"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"}));
        Child match({"fc-match", "--format", "%{family}", "sans-serif"}, env, "", Streams::kCaptureStdout);
        EXPECT_EQ(match.Output(), "DejaVu Sans");
    }
}

struct Repeated {
    const char* Name;
    const char* Where;  // the hook that throws at every call
    bool Escape;        // the end: Esc, or the window manager's close request
};

void PrintTo(const Repeated& Case, std::ostream* Out) { *Out << Case.Name; }

const Repeated kRepeated[] = {
    {"DrawScene_Escape", "DrawScene", true},
    {"DrawScene_CloseBox", "DrawScene", false},
    {"SetupLights_Escape", "SetupLights", true},
    {"SetupLights_CloseBox", "SetupLights", false},
};

// The time from the key or close request to the program's end.
constexpr milliseconds kEndsWithin{2000};

class RepeatedErrorTest : public ::testing::TestWithParam<Repeated> {};

TEST_P(RepeatedErrorTest, OneBoxThenRepeatsOnStderrAndTheProgramEndsOnRequest) {
    const Repeated& repeated = GetParam();
    XSession x;
    std::map<std::string, std::string> env = x.Environment();
    env["FAILING_FORM_THROWS"] = "Exception";
    env["FAILING_FORM_WHERE"] = repeated.Where;
    // stderr into the captured stdout, to count the repeats there.
    Child app({"/bin/sh", "-c", "exec \"$0\" 2>&1", kFailingForm}, env, "", Streams::kCaptureStdout);

    const WindowId box = x.FindWindow(kBoxTitle);
    std::string words;
    EXPECT_TRUE(x.WaitForPicture(box, [&](const Image& Shot) {
        words = Words(ReadText(Shot, "pol"));
        return words == "Nie można utworzyć formy";
    })) << "the box reads: \"" << words << "\"";
    EXPECT_FALSE(WaitUntil([&] { return x.Search(kBoxTitle).size() > 1; }, milliseconds(2000)))
        << "a second box opened";
    // The box is application-modal: the main window takes no close request while it is open.
    const WindowId form = x.FindWindow(kFormTitle);
    x.Close(form);
    EXPECT_FALSE(WaitUntil([&] { return !app.Running(); }, milliseconds(1000))) << "closed behind the box";

    x.Key(box, "Return");
    ASSERT_TRUE(x.WaitWindowGone(kBoxTitle)) << "the box stays, or another took its place";
    x.Resize(form, 500, 400);  // a set-up and frames, which throw again
    EXPECT_FALSE(WaitUntil([&] { return !x.Search(kBoxTitle).empty(); }, milliseconds(1500)))
        << "a repeat opened a box";

    const auto asked = std::chrono::steady_clock::now();
    if (repeated.Escape) x.Key(form, "Escape");
    else x.Close(form);
    EXPECT_EQ(app.WaitExit(kEndsWithin), 0);
    EXPECT_LE(std::chrono::steady_clock::now() - asked, kEndsWithin + milliseconds(200));
    const std::string output = app.Output();
    EXPECT_NE(output.find("failing_form: Exception: Nie można utworzyć formy ("), std::string::npos)
        << "no count of the repeats in:\n" << output;
}

INSTANTIATE_TEST_SUITE_P(Repeated, RepeatedErrorTest, ::testing::ValuesIn(kRepeated),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace e2e
