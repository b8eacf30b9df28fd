// End-to-end: the feature keys' visible effects on the stopped teapot.
#include "viewer.h"

namespace e2e {
namespace {

// The mean grey of the region around the teapot.
double Brightness(const Image& image, const Rect& teapot) { return MeanColour(image, teapot).Grey(); }

struct FeatureKey {
  const char* name;
  const char* keysym;  // unshifted: a shifted key runs no command
  int presses;
  // Whether the picture after the presses shows the key's effect, against the one before
  // within the teapot's box.
  bool (*shows)(const Image& before, const Image& after, const Rect& teapot);
};

bool BlueWalls(const Image&, const Image& after, const Rect&) {
  for (const Rect& edge : Edges(after)) {
    const Rgb c = MeanColour(after, edge);
    if (!(c.b > 60 && c.b > c.r + 40 && c.b > c.g + 40)) return false;
  }
  return true;
}

bool LosesGreen(const Image& before, const Image& after, const Rect& teapot) {
  return GreenishFraction(after, teapot) < GreenishFraction(before, teapot) / 4 &&
         !ContentBox(after).Empty();
}

bool Whiter(const Image& before, const Image& after, const Rect& teapot) {
  return Brightness(after, teapot) > Brightness(before, teapot) + 4;
}

bool Brighter(const Image& before, const Image& after, const Rect& teapot) {
  return Brightness(after, teapot) > Brightness(before, teapot) + 2;
}

bool Darker(const Image& before, const Image& after, const Rect& teapot) {
  return Brightness(after, teapot) < Brightness(before, teapot) - 2;
}

const FeatureKey kFeatureKeys[] = {
    {"N_ShowsTheBlueRoom", "n", 1, BlueWalls},
    {"M_Fog", "m", 1, Whiter},
    {"T_TexturingOff", "t", 1, LosesGreen},
    {"Digit1_Light1Off", "1", 1, Darker},
    {"Digit4_Light4Off", "4", 1, Darker},
    // One ambient step changes the picture by about one grey level.
    {"Plus_MoreAmbientLight", "equal", 10, Brighter},
    {"Minus_LessAmbientLight", "minus", 10, Darker},
};

class FeatureKeyTest : public ViewerTest, public ::testing::WithParamInterface<FeatureKey> {};

TEST_P(FeatureKeyTest, ShowsItsEffect) {
  const FeatureKey& key = GetParam();
  const Image before = StopSpin(x_, window_);
  const Rect teapot = ContentBox(before);
  x_.Key(window_, key.keysym, key.presses);
  EXPECT_TRUE(x_.WaitForPicture(window_, [&](const Image& shot) {
    return key.shows(before, shot, teapot);
  })) << "brightness before " << Brightness(before, teapot) << ", now "
      << Brightness(x_.Screenshot(window_), teapot);
}

INSTANTIATE_TEST_SUITE_P(Keys, FeatureKeyTest, ::testing::ValuesIn(kFeatureKeys),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
