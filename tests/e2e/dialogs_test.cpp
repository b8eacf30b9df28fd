// End-to-end with real dialogs: a program whose main form throws from its construction, or
// whose WinMain throws, shows one error box with the error's text, Enter closes it, and the
// program ends with exit code 0. A form that throws at every frame, set-up or timer tick, with
// the same text or a changing one, shows one box; the later errors go to stderr as counts, and
// Esc or the close box end it once the box is closed. The fonts
// the boxes are drawn with are the tests' own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

#include "weston_session.h"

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
// characters, which the box's icon may give (tesseract 5.5 reads it as "©", two bytes in UTF-8).
std::string Words(const std::string& Text) {
    std::string words, word;
    size_t characters = 0;
    for (size_t i = 0; i <= Text.size(); ++i) {
        const unsigned char c = i < Text.size() ? static_cast<unsigned char>(Text[i]) : ' ';
        if (!std::isspace(c)) {
            word += static_cast<char>(c);
            if ((c & 0xC0) != 0x80) ++characters;  // not a UTF-8 continuation byte
            continue;
        }
        if (characters > 1 && word != "OK") words += (words.empty() ? "" : " ") + word;
        word.clear();
        characters = 0;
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
    const char* Where;   // the hook that throws at every call, or the 1 ms timer
    const char* Throws;  // what it throws (see failing_form.cpp)
    bool Escape;         // the end: Esc, or the window manager's close request
    const char* Box;     // the first box's text, as OCR reads it, up to its number
    const char* Line;    // the error's class and its text up to its number, as stderr has them
    long Most;           // the highest count on stderr is at least this
    // Every error comes from one place: the last count is the number in the last message.
    bool OnePlace;
    // Boxes that may open once the first is closed: a frame of the resize's own message is an
    // error of another place, with a new text when its text changes at every error (two texts
    // in turn are both known by then).
    size_t LaterBoxes;
};

void PrintTo(const Repeated& Case, std::ostream* Out) { *Out << Case.Name; }

const char* const kFixed = "Nie można utworzyć formy";
const char* const kFixedLine = "Exception: Nie można utworzyć formy";
const char* const kFrame = "Nie można narysować klatki";
const char* const kFrameLine = "Exception: Nie można narysować klatki ";

const Repeated kRepeated[] = {
    {"DrawScene_Escape", "DrawScene", "Exception", true, kFixed, kFixedLine, 11, false, 0},
    {"DrawScene_CloseBox", "DrawScene", "Exception", false, kFixed, kFixedLine, 11, false, 0},
    {"SetupLights_Escape", "SetupLights", "Exception", true, kFixed, kFixedLine, 2, false, 0},
    {"SetupLights_CloseBox", "SetupLights", "Exception", false, kFixed, kFixedLine, 2, false, 0},
    // Texts that change at every error: a number, two texts in turn, a std::runtime_error.
    {"NumberedFrames_Escape", "DrawScene", "Numbered", true, kFrame, kFrameLine, 11, false, 1},
    {"NumberedFrames_CloseBox", "DrawScene", "Numbered", false, kFrame, kFrameLine, 11, false, 1},
    {"AlternatingTexts_Escape", "DrawScene", "Alternating", true, "Nie można narysować sceny",
     "Exception: Nie można ", 11, false, 0},
    {"ChangingStdError_CloseBox", "DrawScene", "RuntimeError", false, "Zła współrzędna",
     "std::runtime_error: Zła współrzędna ", 11, false, 1},
    {"NumberedTimer_Escape", "Timer", "Numbered", true, kFrame, kFrameLine, 11, true, 0},
    {"NumberedTimer_CloseBox", "Timer", "Numbered", false, kFrame, kFrameLine, 11, true, 0},
};

// The time from the key or close request to the program's end.
constexpr milliseconds kEndsWithin{2000};
// How long no box may open once the first is closed.
constexpr milliseconds kNoBoxFor{3000};

// The counts on stderr of the errors that a line's start matches: the last message's number
// (0 without one) and the count, in their order.
std::vector<std::pair<long, long>> Counts(const std::string& Output, const std::string& Line) {
    const std::regex count("failing_form: " + Line + R"(([0-9]*)[^\n]* \(([0-9]+) times\)\n)");
    std::vector<std::pair<long, long>> found;
    for (std::sregex_iterator m(Output.begin(), Output.end(), count), end; m != end; ++m)
        found.emplace_back((*m)[1].length() ? std::stol((*m)[1]) : 0, std::stol((*m)[2]));
    return found;
}

class RepeatedErrorTest : public ::testing::TestWithParam<Repeated> {};

TEST_P(RepeatedErrorTest, OneBoxThenCountsOnStderrAndTheProgramEndsOnRequest) {
    const Repeated& repeated = GetParam();
    XSession x;
    std::map<std::string, std::string> env = x.Environment();
    env["FAILING_FORM_THROWS"] = repeated.Throws;
    env["FAILING_FORM_WHERE"] = repeated.Where;
    // stderr into the captured stdout, to count the repeats there.
    Child app({"/bin/sh", "-c", "exec \"$0\" 2>&1", kFailingForm}, env, "", Streams::kCaptureStdout);

    const WindowId box = x.FindWindow(kBoxTitle);
    std::string words;
    EXPECT_TRUE(x.WaitForPicture(box, [&](const Image& Shot) {
        words = Words(ReadText(Shot, "pol"));
        return words.rfind(repeated.Box, 0) == 0;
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
    // Every box that opens is closed as a user would.
    std::set<WindowId> later;
    const auto quiet = std::chrono::steady_clock::now() + kNoBoxFor;
    while (std::chrono::steady_clock::now() < quiet) {
        for (const WindowId b : x.Search(kBoxTitle)) {
            later.insert(b);
            x.Key(b, "Return");
        }
        std::this_thread::sleep_for(milliseconds(100));
    }
    EXPECT_LE(later.size(), repeated.LaterBoxes) << "later errors opened boxes";
    ASSERT_TRUE(x.WaitWindowGone(kBoxTitle)) << "boxes keep opening";

    const auto asked = std::chrono::steady_clock::now();
    if (repeated.Escape) x.Key(form, "Escape");
    else x.Close(form);
    EXPECT_EQ(app.WaitExit(kEndsWithin), 0);
    EXPECT_LE(std::chrono::steady_clock::now() - asked, kEndsWithin + milliseconds(200));
    const std::string output = app.Output();
    const std::vector<std::pair<long, long>> counts = Counts(output, repeated.Line);
    const auto at = [&](long Count) {
        return std::any_of(counts.begin(), counts.end(), [&](const auto& c) { return c.second == Count; });
    };
    if (repeated.Most > 10) {
        EXPECT_TRUE(at(10)) << "no count at 10 in:\n" << output;
    }
    EXPECT_TRUE(std::any_of(counts.begin(), counts.end(), [&](const auto& c) { return c.second >= repeated.Most; }))
        << "no count of " << repeated.Most << " or more in:\n" << output;
    if (repeated.OnePlace && !counts.empty()) {
        EXPECT_EQ(counts.back().first, counts.back().second) << "the last count is not of the last error";
    }
}

INSTANTIATE_TEST_SUITE_P(Repeated, RepeatedErrorTest, ::testing::ValuesIn(kRepeated),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace e2e
