// End-to-end with real dialogs: a program whose main form throws from its construction, or
// whose WinMain throws, shows one error box with the error's text, Enter closes it, and the
// program ends with exit code 0.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>

#include "harness.h"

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

}  // namespace
}  // namespace e2e
