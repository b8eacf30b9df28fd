// The platform's helpers that need no window system: numbers as text and file-name
// extensions. No application object and no display: the program runs anywhere.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <limits>
#include <utility>

#include "platform.h"

struct FloatCase {
    double Value;
    const char* Text;
};

// Fifteen significant digits, rounded, with trailing zeros dropped: 123456789012345678 keeps
// 1.23456789012345, and the next digit, 6, rounds it up to 1.23456789012346. The exponent has no
// plus sign or padding.
const FloatCase kFloatCases[] = {
    {0.3f, "0.300000011920929"},  // the single-precision 0.3, widened exactly
    {10.0f, "10"},
    {0.0, "0"},
    {-1.5, "-1.5"},
    {12.1f, "12.1000003814697"},
    {1.0 / 3.0, "0.333333333333333"},
    {123456789012345678.0, "1.23456789012346E17"},
    {0.00001, "1E-5"},
    {std::numeric_limits<double>::quiet_NaN(), "NAN"},
    {-std::numeric_limits<double>::infinity(), "-INF"},
};

TEST(FloatToStr, GeneralFormatWithFifteenDigits) {
    for (const FloatCase& c : kFloatCases) EXPECT_EQ(FloatToStr(c.Value), c.Text) << c.Value;
}

TEST(FloatToStr, KeepsThePointUnderAPolishLocale) {
    // Stops here if the locale is missing, since under "C" the loop below would prove nothing.
    ASSERT_NE(std::setlocale(LC_ALL, "pl_PL.UTF-8"), nullptr) << "the pl_PL.UTF-8 locale is not installed";
    char buf[16];
    // snprintf follows the locale's decimal comma, so "1,5" shows that the switch is real.
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    EXPECT_STREQ(buf, "1,5") << "the locale did not take effect";
    for (const FloatCase& c : kFloatCases) EXPECT_EQ(FloatToStr(c.Value), c.Text) << c.Value;
    // The locale belongs to the whole process; the checks above are non-fatal, so this line still
    // runs after a mismatch.
    std::setlocale(LC_ALL, "C");
}

TEST(ExtractFileExt, TakesTheLastDotOfTheName) {
    // Only a dot after the last slash counts: "dir.d/wood" gives "". The dot stays in the result,
    // and case is kept.
    const std::pair<const char*, const char*> cases[] = {
        {"wood.jpg", ".jpg"}, {"old.photo.jpeg", ".jpeg"}, {"wood.", "."},       {"wood", ""},
        {"dir.d/wood", ""},   {"/a/b.c/d.BMP", ".BMP"},    {".hidden", ".hidden"}, {"", ""},
    };
    for (const auto& [name, ext] : cases) EXPECT_EQ(ExtractFileExt(name), ext) << name;
}
