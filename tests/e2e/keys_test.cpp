// End-to-end: the feature keys' visible effects on the stopped teapot.
#include <ostream>

#include "viewer.h"

namespace e2e {
namespace {

enum class Effect {
    kBlueWalls,   // the room's blue walls at all four edges of the window
    kLosesGreen,  // most of the teapot's green gone, the teapot still there
    kBrightness,  // the mean grey around the teapot changed by at least `amount` (signed)
};

struct FeatureKey {
    const char* name;
    const char* keysym;  // unshifted: a shifted key runs no command
    int presses;
    Effect effect;
    double amount;
};

void PrintTo(const FeatureKey& key, std::ostream* out) { *out << key.name; }

const FeatureKey kFeatureKeys[] = {
    {"N_ShowsTheBlueRoom", "n", 1, Effect::kBlueWalls, 0},
    {"M_FogMakesItWhiter", "m", 1, Effect::kBrightness, +4},
    {"T_TexturingOff", "t", 1, Effect::kLosesGreen, 0},
    {"Digit1_Light1Off", "1", 1, Effect::kBrightness, -4},
    {"Digit4_Light4Off", "4", 1, Effect::kBrightness, -1},
    // Ten ambient steps (0.1 in all) change little, as much of the teapot is lit near the top of
    // the range already: about one grey level across its box, which holds black background too.
    {"Plus_MoreAmbientLight", "equal", 10, Effect::kBrightness, +0.5},
    {"Minus_LessAmbientLight", "minus", 10, Effect::kBrightness, -0.5},
};

double Brightness(const Image& image, const Rect& teapot) { return MeanColour(image, teapot).Grey(); }

// Whether the picture after the presses shows the key's effect, against the one before.
bool Shows(const FeatureKey& key, const Image& before, const Image& after, const Rect& teapot) {
    switch (key.effect) {
        case Effect::kBlueWalls:
            for (const Rect& edge : Edges(after)) {
                const Rgb c = MeanColour(after, edge);
                if (!(c.b > 60 && c.b > c.r + 40 && c.b > c.g + 40)) return false;
            }
            return true;
        case Effect::kLosesGreen:
            return GreenishFraction(after, teapot) < GreenishFraction(before, teapot) / 4 &&
                   !ContentBox(after).Empty();
        case Effect::kBrightness: {
            const double change = Brightness(after, teapot) - Brightness(before, teapot);
            return key.amount > 0 ? change >= key.amount : change <= key.amount;
        }
    }
    return false;
}

class FeatureKeyTest : public ViewerTest, public ::testing::WithParamInterface<FeatureKey> {};

TEST_P(FeatureKeyTest, ShowsItsEffect) {
    const FeatureKey& key = GetParam();
    const Image before = StopSpin(x_, window_);
    const Rect teapot = ContentBox(before);
    x_.Key(window_, key.keysym, key.presses);
    const bool shown = x_.WaitForPicture(window_, [&](const Image& shot) {
                             return Shows(key, before, shot, teapot);
                         }).has_value();
    if (shown) return;
    const Image now = x_.Screenshot(window_);
    ADD_FAILURE() << "no effect seen; around the teapot: grey " << Brightness(before, teapot) << " before, "
                  << Brightness(now, teapot) << " now; green fraction " << GreenishFraction(before, teapot)
                  << " before, " << GreenishFraction(now, teapot) << " now";
}

INSTANTIATE_TEST_SUITE_P(Keys, FeatureKeyTest, ::testing::ValuesIn(kFeatureKeys),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
