// End-to-end: where the main window's frame stands on screens of two pixel ratios, and that the
// stopped viewer uses no processor time.
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>

#include "viewer.h"

namespace e2e {
namespace {

// ---- Placement ------------------------------------------------------------------------------

struct Placement {
    const char* Name;
    const char* ScaleFactor;  // QT_SCALE_FACTOR; empty: unset, a ratio of 1
    Rect Frame;               // the outer frame in device pixels
};

void PrintTo(const Placement& Case, std::ostream* Out) { *Out << Case.Name; }

// The form is laid out at 120 pixels per inch with its frame at 193, 169, 870 x 500: a screen
// of ratio 1.25 shows that as it is, one of ratio 1 at 96 / 120 of it.
const Placement kPlacements[] = {
    {"Ratio1_25_AsLaidOut", "1.25", {193, 169, 870, 500}},
    {"Ratio1_ScaledBy96Over120", "", {154, 135, 696, 400}},
};

bool SameRect(const Rect& A, const Rect& B) {
    return A.X == B.X && A.Y == B.Y && A.Width == B.Width && A.Height == B.Height;
}

class PlacementTest : public ::testing::TestWithParam<Placement> {};

TEST_P(PlacementTest, TheOuterFrameStandsWhereTheFormSays) {
    XSession x;
    Child app = x.Launch(kProgram, kAssets, {{"QT_SCALE_FACTOR", GetParam().ScaleFactor}});
    const WindowId window = x.FindWindow(kMainTitle);
    // Drawn means it has had its first expose, where it takes up the frame's margins.
    FirstFrame(x, window);

    // The program sets its client size again once the frame's margins are known: the frame
    // counts only once they are and it has stood still from one poll to the next.
    Margins margins;
    Rect frame, previous;
    const bool settled = WaitUntil(
        [&] {
            margins = x.FrameExtents(window);
            frame = OuterFrame(x.ClientGeometry(window), margins);
            const bool same = SameRect(frame, previous);
            previous = frame;
            return !margins.Zero() && same;
        },
        kTimeout, milliseconds(500));
    ASSERT_TRUE(settled) << "no settled frame: margins " << margins.Left << "," << margins.Right << ","
                         << margins.Top << "," << margins.Bottom << ", frame " << Describe(frame);

    const Rect& want = GetParam().Frame;
    EXPECT_NEAR(frame.X, want.X, 1) << "frame " << Describe(frame);
    EXPECT_NEAR(frame.Y, want.Y, 1) << "frame " << Describe(frame);
    EXPECT_NEAR(frame.Width, want.Width, 1) << "frame " << Describe(frame);
    EXPECT_NEAR(frame.Height, want.Height, 1) << "frame " << Describe(frame);
}

INSTANTIATE_TEST_SUITE_P(Ratios, PlacementTest, ::testing::ValuesIn(kPlacements),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---- Processor time -------------------------------------------------------------------------

using IdleTest = ViewerTest;

// The processor time the program uses during `Period`.
milliseconds CpuTimeDuring(Child& App, milliseconds Period) {
    const milliseconds before = App.CpuTime();
    std::this_thread::sleep_for(Period);
    return App.CpuTime() - before;
}

TEST_F(IdleTest, UsesProcessorTimeWhileSpinningAndNoneOnceStopped) {
    // Five ticks of a 100 Hz clock over the two seconds: reading /proc rounds to the tick.
    constexpr milliseconds kIdleMost{50};
    // Twice that in half the time: drawing frames without pause stands clear of any idling.
    constexpr milliseconds kSpinningLeast{100};

    const milliseconds spinning = CpuTimeDuring(FApp, milliseconds(1000));
    std::fprintf(stderr, "processor time over 1 s while spinning: %lld ms\n", static_cast<long long>(spinning.count()));
    EXPECT_GE(spinning, kSpinningLeast) << "the spin costs nothing: the measure sees nothing";

    StopSpin(FSession, FWindow);
    const milliseconds stopped = CpuTimeDuring(FApp, milliseconds(2000));
    std::fprintf(stderr, "processor time over 2 s once stopped: %lld ms\n", static_cast<long long>(stopped.count()));
    EXPECT_LE(stopped, kIdleMost) << "busy while nothing moves";
    EXPECT_TRUE(FApp.Running());
}

}  // namespace
}  // namespace e2e
