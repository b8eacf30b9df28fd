// End-to-end under a headless sway: a form's picture follows the scale of the output it stands
// on, at a fractional scale from the start, through changes of the output's scale while it runs
// and through moves to an output of another scale and back after a resize. Each picture must
// be the one a fresh start at scale 1 shows, in proportion to the client area, with no resize
// to bring it about, and the client area must be the window's logical size times the scale.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

#include "sway_session.h"
#include "weston_session.h"

namespace e2e {
namespace {

// The spinning ball: a white ball on black, drawn on every tick, 640x480 logical pixels; sway
// names its window by the program.
constexpr Size kBallLogical = {640, 480};
const std::string kBallWindow = "[app_id=\"spinning_ball\"] ";

// Device pixels by which the client area may differ from its logical size times the scale.
constexpr int kSizeSlack = 2;
// Share of the client's width by which the ball's place and size may differ from the
// reference's: an edge pixel or two at these sizes, far less than the old size in a new
// buffer gives (a third, a half).
constexpr double kShapeSlack = 0.01;

// The ball in proportion to the client area: its centre's offset from the client's centre,
// its width and height, each a share of the client's width (the projection keeps the scene's
// width across the window).
struct Shape {
    double Dx = 0, Dy = 0, Width = 0, Height = 0;
};

Shape ShapeOf(const Rect& Client, const Rect& Ball) {
    const double w = Client.Width;
    return {(Ball.X + Ball.Width / 2.0 - Client.Width / 2.0) / w,
            (Ball.Y + Ball.Height / 2.0 - Client.Height / 2.0) / w, Ball.Width / w, Ball.Height / w};
}

bool SameShape(const Shape& A, const Shape& B) {
    return std::abs(A.Dx - B.Dx) < kShapeSlack && std::abs(A.Dy - B.Dy) < kShapeSlack &&
           std::abs(A.Width - B.Width) < kShapeSlack && std::abs(A.Height - B.Height) < kShapeSlack;
}

std::string Describe(const Shape& S) {
    char text[96];
    std::snprintf(text, sizeof text, "offset %.3f, %.3f, size %.3f x %.3f", S.Dx, S.Dy, S.Width, S.Height);
    return text;
}

// What an output's picture shows of the one window on it.
struct Seen {
    Rect Client, Ball;
};

// Pixels of a row or column that must be black for it to cross the client area: more than the
// pointer has. The window is found by its black, not by the desktop's background, whose colour
// sway 1.10 does not keep at fractional scales (0x3060c0 comes out as 0x0f1e3d at 1.5).
constexpr int kClientLeast = 40;
constexpr int kBlack = 16;

std::optional<Seen> Look(const Image& Output) {
    const Rect client = DenseBox(Output, Output.Bounds(), kClientLeast, kClientLeast,
                                 [](const uint8_t* P) { return std::max({P[0], P[1], P[2]}) < kBlack; });
    if (client.Empty()) return std::nullopt;
    Rect ball = ContentBox(Crop(Output, client));
    if (ball.Empty()) return std::nullopt;
    return Seen{client, ball};
}

// The ball's shape on a fresh start at scale 1, taken once.
const Shape& Reference() {
    static const Shape shape = [] {
        SwaySession sway(1, 1);
        Child form = sway.Launch(KALVO_SPINNING_BALL, "");
        std::optional<Seen> seen;
        const auto shot = sway.WaitForPicture(kFirstOutput, [&](const Image& Output) {
            seen = Look(Output);
            return seen && seen->Client.Width == kBallLogical.Width;
        });
        if (!shot) Fail("the spinning ball showed no picture at scale 1");
        return ShapeOf(seen->Client, seen->Ball);
    }();
    return shape;
}

// One step of a row: a sway command (none: the start), then the output the window is on, its
// scale and the window's logical size.
struct Step {
    std::string Command;
    std::string Output;
    double Scale;
    Size Logical;
};

struct Row {
    std::string Name;
    double FirstScale, SecondScale;
    std::vector<Step> Steps;
};

std::string ScaleCommand(const std::string& Output, const char* Scale) {
    return "output " + Output + " scale " + Scale;
}

// Moved to the second output and back after a resize there. The focus goes to the output the
// window moves to first: a move then changes nothing but the window's output (sway sends no
// configure), as when the window is moved while another has the focus. Once there it goes to
// the output's top left corner: sway 1.10 puts it partly off the output.
Row MoveRow(const std::string& Name, double SecondScale) {
    const auto move = [](const std::string& Output) {
        return kBallWindow + "move container to output " + Output + ", move position 0 0";
    };
    constexpr Size kResized = {400, 300};
    return {Name,
            1,
            SecondScale,
            {{"", kFirstOutput, 1, kBallLogical},
             {"focus output " + kSecondOutput, kFirstOutput, 1, kBallLogical},
             {move(kSecondOutput), kSecondOutput, SecondScale, kBallLogical},
             {kBallWindow + "resize set width " + std::to_string(kResized.Width) + " px height " +
                  std::to_string(kResized.Height) + " px",
              kSecondOutput, SecondScale, kResized},
             {"focus output " + kFirstOutput, kSecondOutput, SecondScale, kResized},
             {move(kFirstOutput), kFirstOutput, 1, kResized}}};
}

const Row kRows[] = {
    {"StartsAt1_25", 1.25, 1, {{"", kFirstOutput, 1.25, kBallLogical}}},
    {"StartsAt1_5", 1.5, 1, {{"", kFirstOutput, 1.5, kBallLogical}}},
    {"StartsAt2", 2, 1, {{"", kFirstOutput, 2, kBallLogical}}},
    {"OutputScaleChanges1To2To1_5To1",
     1,
     1,
     {{"", kFirstOutput, 1, kBallLogical},
      {ScaleCommand(kFirstOutput, "2"), kFirstOutput, 2, kBallLogical},
      {ScaleCommand(kFirstOutput, "1.5"), kFirstOutput, 1.5, kBallLogical},
      {ScaleCommand(kFirstOutput, "1"), kFirstOutput, 1, kBallLogical}}},
    MoveRow("MovedToAnOutputAt2AndBackAfterAResize", 2),
    MoveRow("MovedToAnOutputAt1_5AndBackAfterAResize", 1.5),
};

class ScaleTest : public ::testing::TestWithParam<Row> {};

TEST_P(ScaleTest, ThePictureIsAFreshStartsInEveryStep) {
    const Row& row = GetParam();
    const Shape reference = Reference();
    SwaySession sway(row.FirstScale, row.SecondScale);
    Child form = sway.Launch(KALVO_SPINNING_BALL, "");
    for (const Step& step : row.Steps) {
        const std::string what = step.Command.empty() ? "the start" : step.Command;
        if (!step.Command.empty()) sway.Command(step.Command);
        const Size client = {int(std::lround(step.Logical.Width * step.Scale)),
                             int(std::lround(step.Logical.Height * step.Scale))};
        std::string last = "no window";
        const auto shot = sway.WaitForPicture(step.Output, [&](const Image& Output) {
            const std::optional<Seen> seen = Look(Output);
            if (!seen) return false;
            const Shape shape = ShapeOf(seen->Client, seen->Ball);
            last = "client " + Describe(seen->Client) + ", ball " + Describe(shape);
            return std::abs(seen->Client.Width - client.Width) <= kSizeSlack &&
                   std::abs(seen->Client.Height - client.Height) <= kSizeSlack && SameShape(shape, reference);
        });
        if (!shot) {
            const std::string kept = "e2e-pictures-" + row.Name + ".ppm";
            sway.Last().SavePpm(kept);
            ADD_FAILURE() << "after " << what << ": expected a client area of " << client.Width << "x" << client.Height
                          << " with the ball at " << Describe(reference) << "; last seen: " << last
                          << " (picture kept: " << kept << ")";
            return;
        }
        ASSERT_TRUE(form.Running()) << "after " << what;
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaleTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& Info) { return Info.param.Name; });

}  // namespace
}  // namespace e2e
