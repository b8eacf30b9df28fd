// Unit tests of TKalvo's free-rotation tick and of its window procedure: messages fed to
// WndProc one by one, with the frames each one draws counted by the probe form.
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <tuple>

#include "TestSupport.h"

namespace {

using PlatformTesting::DialogRecord;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kDefaultDamping = 0.3f;

// A probe form that records every message reaching its window procedure, so that messages
// delivered from inside a handler can be told from the one a test sent, and that runs a
// test's callback while its about box is up, as the box's own message loop would.
class TInputForm : public TProbeForm {
public:
    void WndProc(TMessage& Message) override {
        Seen.push_back(Message.Msg);
        TProbeForm::WndProc(Message);
    }
    void ShowAboutBox() override {
        TProbeForm::ShowAboutBox();
        if (WhileAboutBoxIsUp) WhileAboutBoxIsUp();
    }

    std::vector<UINT> Seen;
    std::function<void()> WhileAboutBoxIsUp;
};

std::string GLText(const GLubyte* Text) { return Text ? reinterpret_cast<const char*>(Text) : ""; }

std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> lines;
    std::istringstream in(Text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The wheel's wParam: the signed delta in the high word, button and key flags in the low one.
WPARAM WheelKeys(int Delta, WPARAM Keys = 0) { return static_cast<WPARAM>(MakeLParam(static_cast<int>(Keys), Delta)); }

class InputTest : public testing::Test {
protected:
    void SetUp() override {
        PlatformTesting::CaptureDialogs(&Dialogs);
        Form = MakeForm<TInputForm>();
        Form->Frames = 0;
        Form->Log.clear();
    }
    void TearDown() override {
        Form.reset();
        PlatformTesting::CaptureDialogs(nullptr);
    }

    // Feeds one message to the window procedure; returns the frames it drew.
    int Send(UINT Number, WPARAM WParam = 0, LPARAM LParam = 0) {
        const int before = Form->Frames;
        Form->Seen.clear();
        TMessage message = Msg(Number, WParam, LParam);
        Form->WndProc(message);
        return Form->Frames - before;
    }
    int Tick() {
        const int before = Form->Frames;
        Form->FreeRotationTick(nullptr);
        return Form->Frames - before;
    }
    bool Spinning() const { return Form->FTimer->Enabled(); }

    // Everything a message may change, for "nothing happened" checks.
    auto State() const {
        const TInputForm& f = *Form;
        return std::make_tuple(f.FCameraPhi, f.FCameraTheta, f.FCameraR, f.FCameraX, f.FCameraY, f.FDragPhi,
                               f.FDragTheta, f.FDragX, f.FDragY, f.FSpeedPhi, f.FSpeedTheta, f.FMouseDownX,
                               f.FMouseDownY, f.FLastMouseX, f.FLastMouseY, f.FTimer->Enabled(), f.FMaximized,
                               f.Caption());
    }

    std::vector<DialogRecord> Dialogs;
    FormPtr<TInputForm> Form;
};

using CameraFields = std::array<float, 5>;
CameraFields Fields(const TKalvoCamera& C) { return {C.R, C.X, C.Y, C.Phi, C.Theta}; }

// --- Sign ---

TEST(SignTest, GivesTheSignAndZeroForZerosAndNaN) {
    const double inf = std::numeric_limits<double>::infinity();
    const double tiny = std::numeric_limits<double>::denorm_min();
    const struct {
        double X;
        int Expected;
    } cases[] = {
        {0.0, 0},   {-0.0, 0},  {std::nan(""), 0}, {inf, 1},   {-inf, -1},
        {tiny, 1},  {-tiny, -1}, {1e-300, 1},      {-0.01, -1}, {5.0, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(Sign(c.X), c.Expected) << c.X;
}

// --- the tick ---

// Without damping (0, negative or NaN) every tick turns by speed x Interval x 0.01 degrees,
// never wraps the angles, keeps the speeds and the timer, and writes no caption.
TEST_F(InputTest, UndampedSpinTurnsForeverWithoutWrappingOrCaption) {
    const struct {
        float Damping, SpeedPhi, SpeedTheta;
        double PhiPerTick, ThetaPerTick;
    } cases[] = {
        {0.0f, 10, 1, 1.0, 0.1}, {-0.3f, 10, 1, 1.0, 0.1}, {kNaN, -10, 1, -1.0, 0.1}, {0.0f, 0, 0, 0.0, 0.0},
    };
    constexpr int kTicks = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "damping " << c.Damping << ", speeds " << c.SpeedPhi << ", " << c.SpeedTheta);
        Form->FCameraPhi = 359;
        Form->FCameraTheta = 0;
        Form->FShowInfo = true;
        Form->SetSwobodneObrotyWygaszanie(c.Damping);
        Form->StartFreeRotation(c.SpeedPhi, c.SpeedTheta, -1);
        const std::string caption = Form->Caption();
        int frames = 0;
        for (int i = 0; i < kTicks; ++i) frames += Tick();
        EXPECT_EQ(frames, kTicks);
        EXPECT_EQ(Form->FCameraPhi, static_cast<float>(359 + kTicks * c.PhiPerTick));
        EXPECT_NEAR(Form->FCameraTheta, kTicks * c.ThetaPerTick, 0.01);
        EXPECT_EQ(Form->FSpeedPhi, c.SpeedPhi);
        EXPECT_EQ(Form->FSpeedTheta, c.SpeedTheta);
        EXPECT_TRUE(Spinning());
        EXPECT_EQ(Form->Caption(), caption);
    }
}

// A damped spin run tick by tick: each tick turns by the speeds it started with, takes one
// decrement off each speed's magnitude or stops it at exactly 0, never flips a sign, and runs
// the timer on while one speed is still 0.01 or more.
TEST_F(InputTest, DampedSpinSlowsEachSpeedToExactlyZeroAndThenStops) {
    const float decrement03 = static_cast<float>(static_cast<double>(kDefaultDamping) * 10 * 0.01);
    // A damping of 5/128 takes exactly 2^-8 off per 10 ms tick.
    const float damping2m8 = 5.0f / 128;
    const float nearest001 = 0.01f;
    const float above001 = std::nextafter(nearest001, 1.0f);
    const struct {
        const char* Name;
        float SpeedPhi, SpeedTheta, Damping;
        int PhiZeroTick, ThetaZeroTick, StopTick;
    } cases[] = {
        // 5 loses 0.03 a tick: 0.02 is left after 166 ticks, the 167th stops it.
        {"worked example", 5, 0, kDefaultDamping, 167, 0, 167},
        {"both speeds 0", 0, 0, kDefaultDamping, 0, 0, 1},
        // -0.2 is at 0 after 7 ticks (0.02 left after 6), 0.5 after 17.
        {"opposite signs", 0.5f, -0.2f, kDefaultDamping, 17, 7, 17},
        {"same sign, different sizes", -0.8f, -0.35f, kDefaultDamping, 27, 12, 27},
        {"smaller than a decrement", 0.001f, 5, kDefaultDamping, 1, 167, 167},
        {"negative and smaller than a decrement", -0.02f, 0.5f, kDefaultDamping, 1, 17, 17},
        {"equal to a decrement", decrement03, -5, kDefaultDamping, 1, 167, 167},
        {"reaching the float nearest 0.01", nearest001 + 1.0f / 256, 0, damping2m8, 1, 0, 1},
        {"reaching the float above it", above001 + 1.0f / 256, 0, damping2m8, 2, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Form->FCameraPhi = Form->FCameraTheta = 0;
        Form->FShowInfo = true;
        Form->StartFreeRotation(c.SpeedPhi, c.SpeedTheta, c.Damping);
        const double decrement = static_cast<float>(static_cast<double>(c.Damping) * 10 * 0.01);
        int phiZero = 0, thetaZero = 0, stop = 0;
        for (int tick = 1; tick <= 1000 && stop == 0; ++tick) {
            const float phi = Form->FCameraPhi, theta = Form->FCameraTheta;
            const float speedPhi = Form->FSpeedPhi, speedTheta = Form->FSpeedTheta;
            ASSERT_EQ(Tick(), 1) << "tick " << tick;
            EXPECT_EQ(Form->FCameraPhi, static_cast<float>(phi + 10.0 * speedPhi * 0.01)) << "tick " << tick;
            EXPECT_EQ(Form->FCameraTheta, static_cast<float>(theta + 10.0 * speedTheta * 0.01)) << "tick " << tick;
            const std::pair<float, float> axes[] = {{speedPhi, Form->FSpeedPhi}, {speedTheta, Form->FSpeedTheta}};
            for (const auto& [before, after] : axes) {
                EXPECT_GE(before * after, 0.0f) << "tick " << tick << ": " << before << " became " << after;
                if (after != 0) {
                    EXPECT_EQ(std::fabs(after), static_cast<float>(std::fabs(before) - decrement)) << "tick " << tick;
                }
            }
            if (speedPhi != 0 && Form->FSpeedPhi == 0) phiZero = tick;
            if (speedTheta != 0 && Form->FSpeedTheta == 0) thetaZero = tick;
            const bool fast = std::fabs(static_cast<double>(Form->FSpeedPhi)) >= 0.01 ||
                              std::fabs(static_cast<double>(Form->FSpeedTheta)) >= 0.01;
            EXPECT_EQ(Spinning(), fast) << "tick " << tick;
            EXPECT_EQ(Form->Caption(), "Szybkosc obrotow: Phi=" + FloatToStr(Form->FSpeedPhi) +
                                           ", Theta=" + FloatToStr(Form->FSpeedTheta))
                << "tick " << tick;
            if (!Spinning()) stop = tick;
        }
        EXPECT_EQ(phiZero, c.PhiZeroTick);
        EXPECT_EQ(thetaZero, c.ThetaZeroTick);
        EXPECT_EQ(stop, c.StopTick);
        EXPECT_EQ(Form->FSpeedPhi, 0.0f);
        EXPECT_EQ(Form->FSpeedTheta, 0.0f);
        EXPECT_EQ(Form->Caption(), "Szybkosc obrotow: Phi=0, Theta=0");
    }
}

TEST_F(InputTest, WorkedExampleTurnsAbout42DegreesInAll) {
    Form->StartFreeRotation(5, 0, kDefaultDamping);
    // It stops after 167 ticks; a damping that went wrong must not keep the test going.
    for (int tick = 0; tick < 1000 && Spinning(); ++tick) Tick();
    ASSERT_FALSE(Spinning()) << "still spinning after 1000 ticks";
    EXPECT_NEAR(Form->FCameraPhi, 41.9, 0.05);
    EXPECT_EQ(Form->FCameraTheta, 0.0f);
}

// A spin left running keeps every step within 0.5 % of speed x Interval x 0.01 degrees, for
// the slowest drag spin (one pixel: 0.1 degree a tick) too: from just below the point where
// whole turns are removed, and from angles far beyond it (where a float alone would round a
// step of 0.1 to 0.125 or to nothing).
TEST_F(InputTest, LongSpinsKeepTheirStepFarFromZero) {
    const struct {
        float StartPhi, StartTheta, SpeedPhi, SpeedTheta;
    } cases[] = {
        {16300, -16300, 1, -1},  {-16383, 16383, -1, 1}, {16383.7f, 8191.9f, 10, 1},
        {1.0e6f, -3.0e7f, 1, 7}, {-4.2e9f, 1.0e12f, -3, 1},
    };
    constexpr int kTicks = 2000;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.StartPhi << ", " << c.StartTheta << " at speeds "
                                        << c.SpeedPhi << ", " << c.SpeedTheta);
        Form->FCameraPhi = c.StartPhi;
        Form->FCameraTheta = c.StartTheta;
        Form->StartFreeRotation(c.SpeedPhi, c.SpeedTheta, 0);
        const std::pair<float*, double> axes[] = {{&Form->FCameraPhi, c.SpeedPhi * 0.1},
                                                  {&Form->FCameraTheta, c.SpeedTheta * 0.1}};
        int bad = 0;
        for (int tick = 1; tick <= kTicks && bad < 5; ++tick) {
            const float phi = Form->FCameraPhi, theta = Form->FCameraTheta;
            Tick();
            const float before[] = {phi, theta};
            for (int axis = 0; axis < 2; ++axis) {
                // Whole turns removed change nothing: the step is the change modulo 360.
                const double step = std::remainder(static_cast<double>(*axes[axis].first) - before[axis], 360.0);
                const double nominal = axes[axis].second;
                if (std::fabs(step - nominal) > 0.005 * std::fabs(nominal)) {
                    ++bad;
                    ADD_FAILURE() << "tick " << tick << ", axis " << axis << ": " << before[axis] << " turned by "
                                  << step << " instead of " << nominal;
                }
            }
        }
    }
}

// The turn and the slowing per 100 ms of nominal timer time do not depend on the Interval.
TEST_F(InputTest, IntervalScalesStepAndDecrement) {
    const auto spin = [&](unsigned interval, int ticks, float damping) {
        Form->FCameraPhi = Form->FCameraTheta = 0;
        Form->FTimer->SetInterval(interval);
        Form->StartFreeRotation(10, -5, damping);
        for (int i = 0; i < ticks; ++i) Tick();
        return std::make_tuple(Form->FCameraPhi, Form->FCameraTheta, Form->FSpeedPhi, Form->FSpeedTheta);
    };
    EXPECT_EQ(spin(20, 5, 0), spin(10, 10, 0));
    EXPECT_EQ(std::get<0>(spin(20, 5, 0)), 10.0f);

    const auto [phi20, theta20, speedPhi20, speedTheta20] = spin(20, 5, kDefaultDamping);
    const auto [phi10, theta10, speedPhi10, speedTheta10] = spin(10, 10, kDefaultDamping);
    EXPECT_NEAR(speedPhi20, 10 - 0.3, 1e-5);
    EXPECT_NEAR(speedTheta20, -5 + 0.3, 1e-5);
    EXPECT_NEAR(speedPhi20, speedPhi10, 1e-5);
    EXPECT_NEAR(speedTheta20, speedTheta10, 1e-5);
    // The angles differ by the coarser steps only, 0.015 degrees of about 9.9.
    EXPECT_NEAR(phi20, phi10, 0.02);
    EXPECT_NEAR(theta20, theta10, 0.02);
}

TEST_F(InputTest, StartFreeRotationStartsTheTimerAlwaysAndDrawsNothing) {
    Form->SetSwobodneObroty(false);
    Form->StartFreeRotation(0, 0, 0);
    EXPECT_TRUE(Spinning());
    EXPECT_EQ(Form->Frames, 0);
}

// A negative or NaN damping keeps the one set before; 0 and more replace it.
TEST_F(InputTest, StartFreeRotationKeepsTheDampingForNegativeAndNaN) {
    const struct {
        float Before, Given, After;
    } cases[] = {
        {0.3f, -1, 0.3f}, {0.3f, -0.001f, 0.3f}, {0.0f, -1, 0.0f}, {0.3f, kNaN, 0.3f}, {0.3f, 0, 0},
        {0.0f, 0.5f, 0.5f},
    };
    for (const auto& c : cases) {
        Form->SetSwobodneObrotyWygaszanie(c.Before);
        Form->StartFreeRotation(2, 3, c.Given);
        EXPECT_EQ(Form->SwobodneObrotyWygaszanie(), c.After) << c.Before << " then " << c.Given;
        EXPECT_EQ(Form->FSpeedPhi, 2.0f);
        EXPECT_EQ(Form->FSpeedTheta, 3.0f);
    }
}

// Speeds and dampings that could only break the camera, from code and from a drag: a NaN or
// infinite speed keeps the speed before (2, 3), an infinite damping stops the spin at its next
// tick, and no tick makes the camera NaN or infinite.
TEST_F(InputTest, SpinNeverMakesTheCameraNaNOrInfinite) {
    const float inf = std::numeric_limits<float>::infinity();
    const float largest = std::numeric_limits<float>::max();
    const struct {
        const char* Name;
        bool Drag;  // a left drag of 10 pixels to the right, released while moving
        float SpeedPhi, SpeedTheta, Damping;
        unsigned Interval;
        float StartedPhi, StartedTheta;  // the speeds the spin starts with
        bool SpinsOn;                    // after the first tick
    } cases[] = {
        {"infinite speed", false, inf, 0, kDefaultDamping, 10, 2, 0, true},
        {"minus infinite speed", false, -inf, -1, kDefaultDamping, 10, 2, -1, true},
        {"NaN speed", false, kNaN, 1, 0, 10, 2, 1, true},
        {"infinite and NaN speeds", false, inf, kNaN, 0, 10, 2, 3, true},
        {"infinite damping", false, 5, 0, inf, 10, 5, 0, false},
        {"infinite damping, both speeds", false, 5, -3, inf, 10, 5, -3, false},
        {"infinite damping, no speed", false, 0, 0, inf, 10, 0, 0, false},
        {"largest speeds at a long interval", false, largest, -largest, 0, 1000, largest, -largest, true},
        {"drag at infinite damping", true, 0, 0, inf, 10, 10, 0, false},
        {"drag at NaN damping", true, 0, 0, kNaN, 10, 10, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Form->FTimer->SetInterval(c.Interval);
        Form->SetCamera({10, 0, 0, 0, 0});
        Form->StartFreeRotation(2, 3, 0);
        if (c.Drag) {
            Form->SetSwobodneObrotyWygaszanie(c.Damping);
            Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(100, 100));
            Send(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(110, 100));
            Send(WM_LBUTTONUP, 0, MakeLParam(110, 100));
        } else {
            Form->StartFreeRotation(c.SpeedPhi, c.SpeedTheta, c.Damping);
        }
        ASSERT_TRUE(Spinning());
        EXPECT_EQ(Form->FSpeedPhi, c.StartedPhi);
        EXPECT_EQ(Form->FSpeedTheta, c.StartedTheta);
        const TKalvoCamera start = Form->Camera();
        Tick();
        EXPECT_EQ(Spinning(), c.SpinsOn);
        if (c.Interval == 10) {
            EXPECT_FLOAT_EQ(Form->Camera().Phi - start.Phi, c.StartedPhi * 0.1f);
            EXPECT_FLOAT_EQ(Form->Camera().Theta - start.Theta, c.StartedTheta * 0.1f);
        }
        for (int tick = 1; tick <= 5; ++tick) {
            for (float field : Fields(Form->Camera())) EXPECT_TRUE(std::isfinite(field)) << "tick " << tick;
            if (Spinning()) Tick();
        }
        // A drag still turns the scene.
        Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(100, 100));
        Send(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(105, 100));
        const float phi = Form->Camera().Phi;
        Send(WM_LBUTTONUP, 0, MakeLParam(105, 100));
        EXPECT_FLOAT_EQ(Form->Camera().Phi, ReduceAngle(phi + 1));
    }
}

// --- mouse messages ---

TEST_F(InputTest, PressStopsTheSpinAndStoresThePositionWithoutDrawing) {
    for (UINT press : {WM_LBUTTONDOWN, WM_RBUTTONDOWN}) {
        SCOPED_TRACE(press);
        Form->FShowInfo = true;
        Form->StartFreeRotation(5, -3, 0);
        const std::string caption = Form->Caption();
        // Positions are stored as delivered, unsigned and never unwrapped.
        EXPECT_EQ(Send(press, MK_LBUTTON, MakeLParam(65535, 321)), 0);
        EXPECT_FALSE(Spinning());
        EXPECT_EQ(Form->FSpeedPhi, 0.0f);
        EXPECT_EQ(Form->FSpeedTheta, 0.0f);
        EXPECT_EQ(Form->FMouseDownX, 65535);
        EXPECT_EQ(Form->FMouseDownY, 321);
        EXPECT_EQ(Form->FLastMouseX, 65535);
        EXPECT_EQ(Form->FLastMouseY, 321);
        EXPECT_EQ(Form->Caption(), caption);
    }
}

// One move after a press at (200, 300): the drag values from the distance to the press, the
// speeds from the distance to the previous position; the committed camera stays as it was.
TEST_F(InputTest, MoveSetsDragValuesAndSpeeds) {
    const struct {
        UINT Press;
        WPARAM Keys;
        int X, Y;
        float DragPhi, DragTheta, DragX, DragY;
        float SpeedPhi, SpeedTheta;
    } cases[] = {
        {WM_LBUTTONDOWN, MK_LBUTTON, 207, 300, 1.4f, 0, 0, 0, 7, 0},
        {WM_LBUTTONDOWN, MK_LBUTTON, 190, 315, -2, 3, 0, 0, -10, 15},
        {WM_LBUTTONDOWN, MK_LBUTTON, 203, 299, 0.6f, -0.2f, 0, 0, 3, -1},
        {WM_RBUTTONDOWN, MK_RBUTTON, 207, 290, 0, 0, static_cast<float>(7.0 / 75), static_cast<float>(10.0 / 75), 0, 0},
        {WM_RBUTTONDOWN, MK_RBUTTON, 125, 375, 0, 0, -1, -1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "keys " << c.Keys << " to " << c.X << ", " << c.Y);
        Form->FDragPhi = Form->FDragTheta = Form->FDragX = Form->FDragY = 0;
        Form->FCameraPhi = 30;
        Form->FCameraX = 0.5f;
        Send(c.Press, c.Keys, MakeLParam(200, 300));
        EXPECT_EQ(Send(WM_MOUSEMOVE, c.Keys, MakeLParam(c.X, c.Y)), 1);
        EXPECT_EQ(Form->FDragPhi, c.DragPhi);
        EXPECT_EQ(Form->FDragTheta, c.DragTheta);
        EXPECT_EQ(Form->FDragX, c.DragX);
        EXPECT_EQ(Form->FDragY, c.DragY);
        EXPECT_EQ(Form->FSpeedPhi, c.SpeedPhi);
        EXPECT_EQ(Form->FSpeedTheta, c.SpeedTheta);
        EXPECT_EQ(Form->FCameraPhi, 30.0f);
        EXPECT_EQ(Form->FCameraX, 0.5f);
    }
}

TEST_F(InputTest, SpeedsComeFromThePreviousMove) {
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(100, 100));
    Send(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(110, 95));
    Send(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(113, 99));
    EXPECT_EQ(Form->FDragPhi, static_cast<float>(13.0 / 5));
    EXPECT_EQ(Form->FDragTheta, static_cast<float>(-1.0 / 5));
    EXPECT_EQ(Form->FSpeedPhi, 3.0f);
    EXPECT_EQ(Form->FSpeedTheta, 4.0f);
    EXPECT_EQ(Form->FLastMouseX, 113);
    EXPECT_EQ(Form->FLastMouseY, 99);
}

// Positions left of or above the window arrive as 65536 - n; 32768 and more are unwrapped by
// 65535 (so -1 is taken for 0), smaller ones are positions in the client area, which may be
// wider and taller than the screen. The press was at (10, 20).
TEST_F(InputTest, MoveUnwrapsOnlyPackedNegativePositions) {
    const int w = Screen->Width(), h = Screen->Height();
    Form->SetClientWidth(2 * w + 100);
    Form->SetClientHeight(2 * h + 100);
    ASSERT_GT(Form->ClientWidth(), w + 1);
    ASSERT_GT(Form->ClientHeight(), h + 1);
    const struct {
        int RawX, RawY, X, Y;
    } cases[] = {
        {65535, 20, 0, 20},    {65534, 20, -1, 20},       {10, 65535, 10, 0},        {10, 65534, 10, -1},
        {w, h, w, h},          {w + 1, 20, w + 1, 20},    {10, h + 1, 10, h + 1},    {2 * w, 2 * h, 2 * w, 2 * h},
        {32767, 32767, 32767, 32767}, {32768, 32768, -32767, -32767}, {40000, 20, 40000 - 65535, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "raw " << c.RawX << ", " << c.RawY);
        Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(10, 20));
        EXPECT_EQ(Send(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(c.RawX, c.RawY)), 1);
        EXPECT_EQ(Form->FLastMouseX, c.X);
        EXPECT_EQ(Form->FLastMouseY, c.Y);
        EXPECT_EQ(Form->FSpeedPhi, static_cast<float>(c.X - 10));
        EXPECT_EQ(Form->FSpeedTheta, static_cast<float>(c.Y - 20));
        EXPECT_EQ(Form->FDragPhi, static_cast<float>((c.X - 10) / 5.0));
    }
}

// Shift, Ctrl, a second button or no button: the drag stands still and keeps its last
// position, so the next plain move catches up from the press and its speed spans the pause.
TEST_F(InputTest, ModifiersAndSecondButtonFreezeTheDrag) {
    const struct {
        UINT Press;
        WPARAM Plain, Frozen;
    } cases[] = {
        {WM_LBUTTONDOWN, MK_LBUTTON, MK_LBUTTON | MK_SHIFT},
        {WM_LBUTTONDOWN, MK_LBUTTON, MK_LBUTTON | MK_CONTROL},
        {WM_LBUTTONDOWN, MK_LBUTTON, MK_LBUTTON | MK_SHIFT | MK_CONTROL},
        {WM_LBUTTONDOWN, MK_LBUTTON, MK_LBUTTON | MK_RBUTTON},
        {WM_LBUTTONDOWN, MK_LBUTTON, MK_LBUTTON | MK_MBUTTON},
        {WM_LBUTTONDOWN, MK_LBUTTON, 0},
        {WM_RBUTTONDOWN, MK_RBUTTON, MK_RBUTTON | MK_SHIFT},
        {WM_RBUTTONDOWN, MK_RBUTTON, MK_RBUTTON | MK_CONTROL},
        {WM_RBUTTONDOWN, MK_RBUTTON, MK_RBUTTON | MK_LBUTTON},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "frozen keys " << c.Frozen);
        Form->FShowInfo = true;
        Form->FDragPhi = Form->FDragX = 0;
        Send(c.Press, c.Plain, MakeLParam(100, 100));
        Send(WM_MOUSEMOVE, c.Plain, MakeLParam(110, 100));
        const auto before = State();
        EXPECT_EQ(Send(WM_MOUSEMOVE, c.Frozen, MakeLParam(150, 130)), 0);
        EXPECT_EQ(State(), before);
        EXPECT_EQ(Send(WM_MOUSEMOVE, c.Plain, MakeLParam(160, 100)), 1);
        if (c.Plain == MK_LBUTTON) {
            EXPECT_EQ(Form->FDragPhi, 12.0f);
            EXPECT_EQ(Form->FSpeedPhi, 50.0f);
        } else {
            EXPECT_EQ(Form->FDragX, static_cast<float>(60.0 / 75));
        }
    }
}

// The release commits the drag, reduces each angle by one step of 360 and zeroes the drag.
TEST_F(InputTest, LeftReleaseCommitsAndReducesByOneStep) {
    const struct {
        float Committed, Drag, Phi, Theta;  // Theta is committed and dragged by the negated values
    } cases[] = {
        {700, 100, 440, -440}, {350, -400, 310, 50}, {340, 20, 0, 0}, {-340, -20, 0, 0}, {-350, -50, -40, 40},
        {10, 20, 30, 330},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Committed << " + " << c.Drag);
        Form->FShowInfo = true;
        Form->FCameraPhi = c.Committed;
        Form->FDragPhi = c.Drag;
        Form->FCameraTheta = -c.Committed;
        Form->FDragTheta = -c.Drag;
        const std::string caption = Form->Caption();
        EXPECT_EQ(Send(WM_LBUTTONUP), 0);
        EXPECT_EQ(Form->FCameraPhi, c.Phi);
        EXPECT_EQ(Form->FCameraTheta, c.Theta);
        EXPECT_EQ(Form->FDragPhi, 0.0f);
        EXPECT_EQ(Form->FDragTheta, 0.0f);
        EXPECT_EQ(Form->Caption(), caption);
    }
}

TEST_F(InputTest, LeftDragOfSeveralMovesIsCommittedByTheRelease) {
    Form->FCameraPhi = 700;
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(100, 50));
    Send(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(400, 50));
    Send(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(600, 50));
    Send(WM_LBUTTONUP, 0, MakeLParam(600, 50));
    EXPECT_EQ(Form->FCameraPhi, 440.0f);
}

// The release spins with the speeds of the last move, however long ago it came, while
// SwobodneObroty is on and a speed is not 0.
TEST_F(InputTest, LeftReleaseStartsASpinWithTheLastMoveSpeeds) {
    const struct {
        bool Swobodne;
        std::vector<int> MovesX;
        bool Spins;
    } cases[] = {
        {true, {104, 107}, true}, {true, {107, 107}, false}, {true, {}, false}, {false, {104, 107}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "SwobodneObroty " << c.Swobodne << ", " << c.MovesX.size() << " moves");
        Form->SetSwobodneObroty(c.Swobodne);
        Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(100, 100));
        for (int x : c.MovesX) Send(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(x, 100));
        const float speed = Form->FSpeedPhi;
        EXPECT_EQ(Send(WM_LBUTTONUP, 0, MakeLParam(c.MovesX.empty() ? 100 : c.MovesX.back(), 100)), 0);
        EXPECT_EQ(Spinning(), c.Spins);
        EXPECT_EQ(Form->FSpeedPhi, speed);
        EXPECT_EQ(Form->Frames, static_cast<int>(c.MovesX.size()));
        Form->Frames = 0;
    }
}

TEST_F(InputTest, PressStopsASpinEvenWithSwobodneObrotyOff) {
    Form->SetSwobodneObroty(false);
    Form->StartFreeRotation(10, 1, 0);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(5, 5));
    EXPECT_FALSE(Spinning());
}

// The right release commits the translation and leaves the timer as it is.
TEST_F(InputTest, RightReleaseCommitsAndLeavesTheTimer) {
    for (bool spinning : {false, true}) {
        SCOPED_TRACE(spinning);
        Form->FShowInfo = true;
        Form->FCameraX = 1;
        Form->FCameraY = -2;
        Form->FDragX = 0.25f;
        Form->FDragY = 0.5f;
        Form->FSpeedPhi = 4;
        Form->FTimer->SetEnabled(spinning);
        const std::string caption = Form->Caption();
        EXPECT_EQ(Send(WM_RBUTTONUP), 0);
        EXPECT_EQ(Form->FCameraX, 1.25f);
        EXPECT_EQ(Form->FCameraY, -1.5f);
        EXPECT_EQ(Form->FDragX, 0.0f);
        EXPECT_EQ(Form->FDragY, 0.0f);
        EXPECT_EQ(Spinning(), spinning);
        EXPECT_EQ(Form->Caption(), caption);
    }
}

// Messages without a handling change nothing and draw nothing, in the middle of a drag
// with a spin running: double clicks, the middle button, a key release.
TEST_F(InputTest, UnhandledMouseMessagesDoNothing) {
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(100, 100));
    Send(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(120, 90));
    Form->StartFreeRotation(3, 4, 0);
    for (UINT number : {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, WM_KEYUP}) {
        SCOPED_TRACE(number);
        const auto before = State();
        EXPECT_EQ(Send(number, MK_LBUTTON, MakeLParam(300, 200)), 0);
        EXPECT_EQ(State(), before);
    }
}

// A mouse handler that throws leaves its exception to the error report, after the camera has
// acted on the message all the same; a message a program sends itself takes its shift state
// from its MK_ flags.
TEST_F(InputTest, MouseHandlersThatThrowLeaveTheCameraActing) {
    std::vector<std::string> shifts;
    const auto fail = [&](TShiftState Shift) {
        shifts.push_back(std::to_string(Shift.Contains(TShiftFlag::ssShift)) + std::to_string(Shift.Contains(TShiftFlag::ssCtrl)) +
                         std::to_string(Shift.Contains(TShiftFlag::ssLeft)) + std::to_string(Shift.Contains(TShiftFlag::ssRight)));
        throw Exception("Obsługa myszy zawiodła");
    };
    Form->OnMouseDown = [&](TObject*, TMouseButton, TShiftState Shift, int, int) { fail(Shift); };
    Form->OnMouseMove = [&](TObject*, TShiftState Shift, int, int) { fail(Shift); };
    Form->OnMouseUp = [&](TObject*, TMouseButton, TShiftState Shift, int, int) { fail(Shift); };
    Form->OnMouseWheel = [&](TObject*, TShiftState Shift, int, int, int, bool& Handled) {
        Handled = true;  // never reached the framework: the zoom acts
        fail(Shift);
    };
    const auto expectThrow = [&](UINT Number, WPARAM Keys, LPARAM Position) {
        TMessage message = Msg(Number, Keys, Position);
        EXPECT_THROW(Form->WndProc(message), Exception) << Number;
    };
    expectThrow(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MakeLParam(100, 100));
    expectThrow(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(150, 100));
    EXPECT_EQ(Form->FDragPhi, 10.0f);
    expectThrow(WM_LBUTTONUP, MK_CONTROL, MakeLParam(150, 100));
    EXPECT_EQ(Form->FCameraPhi, 10.0f);
    expectThrow(WM_MOUSEWHEEL, WheelKeys(120, MK_RBUTTON), MakeLParam(0, 0));
    EXPECT_FLOAT_EQ(Form->FCameraR, 11.0f);
    EXPECT_EQ(shifts, (std::vector<std::string>{"1010", "0010", "0100", "0001"}));
    // A handler that sets Handled and returns: the result says so, and no zoom.
    Form->OnMouseWheel = [](TObject*, TShiftState, int, int, int, bool& Handled) { Handled = true; };
    TMessage wheel = Msg(WM_MOUSEWHEEL, WheelKeys(120), 0);
    Form->WndProc(wheel);
    EXPECT_EQ(wheel.Result, 1);
    EXPECT_FLOAT_EQ(Form->FCameraR, 11.0f);
}

// With ObslugaMyszy off no mouse message acts, but paint and size still draw.
TEST_F(InputTest, MouseHandlingOffIgnoresTheMouseOnly) {
    Form->StartFreeRotation(3, 4, 0);
    Form->SetObslugaMyszy(false);
    const struct {
        UINT Number;
        WPARAM Keys;
    } mouse[] = {
        {WM_LBUTTONDOWN, MK_LBUTTON}, {WM_MOUSEMOVE, MK_LBUTTON}, {WM_MOUSEMOVE, MK_RBUTTON}, {WM_LBUTTONUP, 0},
        {WM_RBUTTONDOWN, MK_RBUTTON}, {WM_RBUTTONUP, 0},          {WM_MOUSEWHEEL, WheelKeys(120)},
    };
    for (const auto& m : mouse) {
        SCOPED_TRACE(m.Number);
        const auto before = State();
        EXPECT_EQ(Send(m.Number, m.Keys, MakeLParam(300, 200)), 0);
        EXPECT_EQ(State(), before);
    }
    EXPECT_EQ(Send(WM_PAINT), 1);
    EXPECT_EQ(Send(WM_SIZE, SIZE_RESTORED, MakeLParam(Form->ClientWidth(), Form->ClientHeight())), 1);
    EXPECT_EQ(Send(WM_SIZING), 1);
}

// Only the sign of the delta counts: x 1.1 forward, x 0.9 backward, from a distance of 10.
TEST_F(InputTest, WheelScalesTheDistanceBySignOnly) {
    const struct {
        std::vector<int> Deltas;
        double About;
    } cases[] = {
        {{120, 120}, 12.1}, {{30, 30}, 12.1},   {{-120, -120}, 8.1}, {{-30, -1}, 8.1},
        {{1, -32768}, 9.9}, {{0}, 10},         {{120, 0}, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "first delta " << c.Deltas.front());
        Form->FCameraR = 10;
        Form->StartFreeRotation(1, 0, 0);
        for (int delta : c.Deltas) {
            const float before = Form->FCameraR;
            const int step = delta > 0 ? 1 : -1;
            const float expected = delta == 0 ? before : static_cast<float>((1 + step / 10.0) * before);
            EXPECT_EQ(Send(WM_MOUSEWHEEL, WheelKeys(delta, MK_SHIFT), MakeLParam(640, 512)), delta == 0 ? 0 : 1);
            EXPECT_EQ(Form->FCameraR, expected) << "delta " << delta;
        }
        EXPECT_NEAR(Form->FCameraR, c.About, 1e-5);
        EXPECT_TRUE(Spinning());
    }
}

// The camera report: angles reduced by one step and rounded half up, the rest unrounded.
TEST_F(InputTest, CameraCaptionRoundsTheReducedAngles) {
    const float belowHalf = std::nextafter(0.5f, 0.0f);
    const struct {
        float Committed, Drag;
        const char* Shown;
    } cases[] = {
        {350, 20, "10"},   {359.5f, 0, "360"}, {359.4f, 0, "359"}, {-0.5f, 0, "360"}, {0.5f, 0, "1"},
        {2, 0.5f, "3"},    {belowHalf, 0, "0"}, {-400, 0, "-40"},  {719, 0, "359"},  {700, 20, "360"},
        {-1.5f, 0, "359"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Committed << " + " << c.Drag);
        Form->FCameraPhi = c.Committed;
        Form->FDragPhi = c.Drag;
        Form->FCameraTheta = c.Drag;
        Form->FDragTheta = c.Committed;
        Form->ShowCameraInCaption();
        EXPECT_EQ(Form->Caption(),
                  std::string("Kamera: R=10, Phi=") + c.Shown + ", Theta=" + c.Shown + ", X=0, Y=0");
    }
}

// Drag moves and wheel steps report the camera when FShowInfo is set; press and release
// do not (the release tests check that).
TEST_F(InputTest, DragAndWheelReportTheCameraInTheCaption) {
    Form->FShowInfo = true;
    Form->FCameraPhi = 350;
    Form->FDragPhi = 20;
    Form->FCameraTheta = 100.4f;
    Form->FCameraX = 0.08f;
    Send(WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(100, 100));
    Send(WM_MOUSEMOVE, MK_RBUTTON, MakeLParam(101, 93));
    const std::string x = FloatToStr(0.08f + static_cast<float>(1.0 / 75));
    const std::string y = FloatToStr(static_cast<float>(7.0 / 75));
    EXPECT_EQ(Form->Caption(), "Kamera: R=10, Phi=10, Theta=100, X=" + x + ", Y=" + y);
    Send(WM_MOUSEWHEEL, WheelKeys(120));
    EXPECT_EQ(Form->Caption(), "Kamera: R=11, Phi=10, Theta=100, X=" + x + ", Y=" + y);
    Form->FDragPhi = 0;
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(100, 100));
    Send(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(105, 100));
    EXPECT_EQ(Form->Caption(), "Kamera: R=11, Phi=351, Theta=100, X=" + x + ", Y=" + y);
}

// --- the wheel's bounds ---

// Steps that would take the distance out of [1e-5, 1e7] leave it at the bound, from where
// the other direction brings the scene back; inside, a step is the plain factor.
TEST_F(InputTest, WheelHoldsTheDistanceWithinItsBounds) {
    const struct {
        float From;
        int Delta, Steps;
        float To;
    } cases[] = {
        {10, 120, 1000, 1e7f},     {10, -120, 1000, 1e-5f},    {9.5e6f, 120, 1, 1e7f},
        {1.05e-5f, -120, 1, 1e-5f}, {1e7f, -120, 1, 9e6f},      {1e-5f, 120, 1, 1.1e-5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Steps << " steps of " << c.Delta << " from " << c.From);
        Form->FCameraR = c.From;
        for (int i = 0; i < c.Steps; ++i) Send(WM_MOUSEWHEEL, WheelKeys(c.Delta));
        EXPECT_FLOAT_EQ(Form->FCameraR, c.To);
        EXPECT_TRUE(std::isnormal(Form->FCameraR));
    }
}

// --- the camera's state ---


// A camera read back is the one set; the frame it draws stands at it.
TEST_F(InputTest, CameraRoundTripsAndIsDrawn) {
    const TKalvoCamera cameras[] = {
        {20, 1.5f, -0.25f, 30, 45}, {0.5f, -3, 2, -90, 359.5f}, {1e-5f, 0, 0, 720, -1000}, {1e7f, 1e6f, -1e6f, 0, 0},
    };
    for (const TKalvoCamera& c : cameras) {
        SCOPED_TRACE(testing::Message() << "R " << c.R << ", Phi " << c.Phi);
        Form->Frames = 0;
        Form->SetCamera(c);
        EXPECT_EQ(Fields(Form->Camera()), Fields(c));
        EXPECT_EQ(Form->Frames, 1);
        // The scene's origin in eye coordinates: the shift, and the distance along -Z.
        EXPECT_EQ(Form->SceneMatrix[12], c.X);
        EXPECT_EQ(Form->SceneMatrix[13], c.Y);
        EXPECT_FLOAT_EQ(Form->SceneMatrix[14], -c.R);
    }
}

// Each field that is NaN or infinite keeps its value; the finite ones are taken.
TEST_F(InputTest, SetCameraKeepsFieldsThatAreNotFinite) {
    const float inf = std::numeric_limits<float>::infinity();
    const TKalvoCamera before = {12, 1, 2, 30, 40}, given = {15, -1, -2, 60, 80};
    for (size_t field = 0; field < 5; ++field) {
        for (float bad : {kNaN, inf, -inf}) {
            SCOPED_TRACE(testing::Message() << "field " << field << " = " << bad);
            Form->SetCamera(before);
            CameraFields values = Fields(given);
            values[field] = bad;
            Form->SetCamera({values[0], values[1], values[2], values[3], values[4]});
            CameraFields expected = Fields(given);
            expected[field] = Fields(before)[field];
            EXPECT_EQ(Fields(Form->Camera()), expected);
        }
    }
}

// SetCamera's R takes the wheel's bounds; an angle far out loses whole turns only.
TEST_F(InputTest, SetCameraHoldsRWithinTheBounds) {
    const struct {
        float Given, Stored;
    } distances[] = {
        {0, 1e-5f},     {-5, 1e-5f}, {1e-6f, 1e-5f}, {std::numeric_limits<float>::denorm_min(), 1e-5f},
        {1e-5f, 1e-5f}, {1e7f, 1e7f}, {2e7f, 1e7f},   {std::numeric_limits<float>::max(), 1e7f},
    };
    for (const auto& d : distances) {
        Form->SetCamera({d.Given, 0, 0, 0, 0});
        EXPECT_EQ(Form->Camera().R, d.Stored) << d.Given;
    }
    // The same picture: a whole number of turns off, and near enough to 0 for a drag to turn it.
    const float phi = 1e30f, theta = -3.6e6f + 10;
    Form->SetCamera({10, 0, 0, phi, theta});
    const std::pair<float, float> angles[] = {{phi, Form->Camera().Phi}, {theta, Form->Camera().Theta}};
    for (const auto& [given, stored] : angles) {
        EXPECT_EQ(std::remainder(std::fmod(static_cast<double>(given), 360.0) - stored, 360.0), 0.0)
            << given << " became " << stored;
        EXPECT_LT(std::fabs(stored), 360.0f) << given;
    }
}

// A drag in progress goes on from the new camera: the next move counts from the last
// position seen (a frozen move's too, and a press's), not from the press.
TEST_F(InputTest, SetCameraDuringADragGoesOnFromTheNewCamera) {
    // A press, then the camera set before any move: the move counts from the press, not from
    // the move before it.
    Send(WM_MOUSEMOVE, 0, MakeLParam(300, 300));
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(100, 100));
    Form->SetCamera({10, 0, 0, 0, 0});
    Send(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(110, 95));
    EXPECT_EQ(Form->FDragPhi, 2.0f);
    EXPECT_EQ(Form->FDragTheta, -1.0f);
    Send(WM_LBUTTONUP, 0, MakeLParam(110, 95));

    // Left: turned 10 degrees, set to 30, then 5 pixels more give 1 degree and that speed.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(100, 100));
    Send(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(150, 100));
    Form->SetCamera({10, 0, 0, 30, 0});
    EXPECT_EQ(Form->FDragPhi, 0.0f);
    EXPECT_EQ(Form->Camera().Phi, 30.0f);
    Send(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(155, 100));
    EXPECT_EQ(Form->FDragPhi, 1.0f);
    EXPECT_EQ(Form->FSpeedPhi, 5.0f);
    Send(WM_LBUTTONUP, 0, MakeLParam(155, 100));
    EXPECT_EQ(Form->Camera().Phi, 31.0f);
    EXPECT_TRUE(Spinning());

    // Right: moved, frozen by Shift at (170, 140), set to X 2, Y 1: 10 pixels more each way
    // from there.
    Send(WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(100, 100));
    Send(WM_MOUSEMOVE, MK_RBUTTON, MakeLParam(150, 130));
    Send(WM_MOUSEMOVE, MK_RBUTTON | MK_SHIFT, MakeLParam(170, 140));
    Form->SetCamera({10, 2, 1, 31, 0});
    EXPECT_EQ(Form->FDragX, 0.0f);
    EXPECT_EQ(Form->FDragY, 0.0f);
    Send(WM_MOUSEMOVE, MK_RBUTTON, MakeLParam(180, 150));
    EXPECT_EQ(Form->FDragX, static_cast<float>(10.0 / 75));
    EXPECT_EQ(Form->FDragY, static_cast<float>(-10.0 / 75));
    Send(WM_RBUTTONUP, 0, MakeLParam(180, 150));
    EXPECT_EQ(Form->Camera().X, 2.0f + static_cast<float>(10.0 / 75));
    EXPECT_EQ(Form->Camera().Y, 1.0f + static_cast<float>(-10.0 / 75));
}

// A running spin goes on, from the new angles, at its own speed.
TEST_F(InputTest, SetCameraDuringASpinSpinsOnFromTheNewAngles) {
    Form->StartFreeRotation(10, -5, 0);
    for (int i = 0; i < 7; ++i) Tick();
    Form->SetCamera({10, 0, 0, 100, 200});
    EXPECT_TRUE(Spinning());
    Tick();
    EXPECT_EQ(Form->Camera().Phi, 101.0f);
    EXPECT_EQ(Form->Camera().Theta, 199.5f);
}

// A form whose own construction steps set its start.
class TOwnStartForm : public TProbeForm {
public:
    void Create(TComponent* Owner) override {
        TProbeForm::Create(Owner);
        SetCamera(kStart);
    }
    static constexpr TKalvoCamera kStart = {20, 1, -1, 45, 30};
};

// ResetCamera goes back to the camera of the first showing: the construction's own start and
// what came before the showing count, drags, wheel and what came after do not, nor does a
// second showing; the spin goes on. Before the first showing it only redraws.
TEST_F(InputTest, ResetCameraGoesBackToTheFirstShownCamera) {
    auto form = MakeForm<TOwnStartForm>();
    form->FCameraR = 25;  // before the showing: part of the start
    form->Frames = 0;
    form->ResetCamera();
    EXPECT_EQ(form->Frames, 1);
    EXPECT_EQ(form->Camera().R, 25.0f);
    CameraFields start = Fields(TOwnStartForm::kStart);
    start[0] = 25;

    form->Show();
    const TMessage press = Msg(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(10, 10));
    const TMessage turn = Msg(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(60, 30));
    const TMessage release = Msg(WM_LBUTTONUP, 0, MakeLParam(60, 30));
    const TMessage shift = Msg(WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(10, 10));
    const TMessage move = Msg(WM_MOUSEMOVE, MK_RBUTTON, MakeLParam(85, 10));
    const TMessage end = Msg(WM_RBUTTONUP, 0, MakeLParam(85, 10));
    const TMessage wheel = Msg(WM_MOUSEWHEEL, WheelKeys(120));
    for (TMessage m : {press, turn, release, shift, move, end, wheel, wheel}) form->WndProc(m);
    form->SetCamera({3, 3, 3, 3, 3});
    form->Close();  // hidden and shown again: not a first showing
    form->Show();
    form->StartFreeRotation(10, 0, 0);
    ASSERT_NE(Fields(form->Camera()), start);

    form->Frames = 0;
    form->ResetCamera();
    EXPECT_EQ(Fields(form->Camera()), start);
    EXPECT_EQ(form->Frames, 1);
    EXPECT_TRUE(form->FTimer->Enabled());
}

// --- window messages ---

// The whole wParam is compared: a maximise with its low bits set changes nothing.
TEST_F(InputTest, SystemCommandsTrackTheMaximisedState) {
    const struct {
        bool Before;
        WPARAM Command;
        bool After;
    } cases[] = {
        {false, SC_MAXIMIZE, true}, {true, SC_MAXIMIZE, true},   {true, SC_RESTORE, false}, {false, SC_RESTORE, false},
        {false, 0xF032, false},     {true, SC_RESTORE | 2, true}, {true, SC_MINIMIZE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.Command << " from " << c.Before);
        Form->FMaximized = c.Before;
        EXPECT_EQ(Send(WM_SYSCOMMAND, c.Command), 0);
        EXPECT_EQ(Form->FMaximized, c.After);
    }
}

// Size and paint messages draw one frame each; size messages set the viewport up first.
TEST_F(InputTest, SizeAndPaintDrawOneFrame) {
    for (UINT number : {WM_SIZE, WM_SIZING, WM_PAINT}) {
        SCOPED_TRACE(number);
        Form->Log.clear();
        EXPECT_EQ(Send(number), 1);
        const bool setUp = !Form->Log.empty() && Form->Log.front() == "SetupLighting";
        EXPECT_EQ(setUp, number != WM_PAINT);
    }
}

// Enter toggles the maximised state after the form's own key handler ran; the toggle sets
// the viewport up and draws only through the size and paint messages it causes.
TEST_F(InputTest, EnterTogglesMaximised) {
    std::vector<bool> seenByKeyHandler;
    Form->OnKeyDown = [&](TObject*, WORD&, TShiftState) { seenByKeyHandler.push_back(Form->FMaximized); };
    for (bool expected : {true, false}) {
        Form->Log.clear();
        const int frames = Send(WM_KEYDOWN, VK_RETURN);
        EXPECT_EQ(Form->FMaximized, expected);
        int drawing = 0;
        for (UINT number : Form->Seen) drawing += number == WM_SIZE || number == WM_SIZING || number == WM_PAINT;
        EXPECT_EQ(frames, drawing);
        EXPECT_NE(std::find(Form->Log.begin(), Form->Log.end(), "SetupLighting"), Form->Log.end());
    }
    EXPECT_EQ(seenByKeyHandler, (std::vector<bool>{false, true}));
}

TEST_F(InputTest, EscapeClosesTheForm) {
    int closes = 0;
    Form->OnClose = [&](TObject* Sender, TCloseAction&) {
        EXPECT_EQ(Sender, Form.get());
        ++closes;
    };
    EXPECT_EQ(Send(WM_KEYDOWN, VK_ESCAPE), 0);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(Dialogs.empty());
}

// A key handler that throws (its frame's scene fails) keeps neither Enter, Esc nor F1 from
// acting; its exception still comes out of the window procedure, for the error report.
TEST_F(InputTest, FrameworkKeysActWhenTheKeyHandlerThrows) {
    int closes = 0;
    Form->OnClose = [&](TObject*, TCloseAction&) { ++closes; };
    Form->OnKeyDown = [](TObject*, WORD&, TShiftState) { throw Exception("Scena zawiodła"); };
    for (WPARAM key : {WPARAM{VK_ESCAPE}, WPARAM{VK_RETURN}, WPARAM{VK_F1}}) {
        SCOPED_TRACE(key);
        Form->Log.clear();
        TMessage message = Msg(WM_KEYDOWN, key);
        EXPECT_THROW(Form->WndProc(message), Exception);
        EXPECT_EQ(std::count(Form->Log.begin(), Form->Log.end(), "ShowAboutBox"), key == VK_F1);
    }
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(Form->FMaximized);
}

// Enter, Esc and F1 that the framework must not see: a key with Alt held arrives as a system
// key, which reaches the form's key event only; a key handler that sets Key to 0 stops the key
// going further.
TEST_F(InputTest, FrameworkKeysTheFrameworkDoesNotSee) {
    const struct {
        const char* Name;
        UINT Message;
        bool Swallow;  // the key handler sets Key to 0
    } cases[] = {
        {"system key", WM_SYSKEYDOWN, false},
        {"key set to 0", WM_KEYDOWN, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<WPARAM> handled;
        int closes = 0;
        Form->OnKeyDown = [&](TObject*, WORD& Key, TShiftState) {
            handled.push_back(Key);
            if (c.Swallow) Key = 0;
        };
        Form->OnClose = [&](TObject*, TCloseAction&) { ++closes; };
        for (WPARAM key : {WPARAM{VK_RETURN}, WPARAM{VK_ESCAPE}, WPARAM{VK_F1}}) {
            SCOPED_TRACE(key);
            Form->Log.clear();
            const auto before = State();
            EXPECT_EQ(Send(c.Message, key), 0);
            EXPECT_EQ(State(), before);
            EXPECT_TRUE(Form->Log.empty()) << "no set-up, no about box";
        }
        EXPECT_EQ(handled, (std::vector<WPARAM>{VK_RETURN, VK_ESCAPE, VK_F1}));
        EXPECT_FALSE(Form->FMaximized);
        EXPECT_EQ(closes, 0);
        EXPECT_TRUE(Dialogs.empty());
    }
}

TEST_F(InputTest, OtherKeysDoNothing) {
    int closes = 0;
    Form->OnClose = [&](TObject*, TCloseAction&) { ++closes; };
    for (WPARAM key : {WPARAM{'A'}, WPARAM{VK_SPACE}, WPARAM{VK_F5}, WPARAM{VK_F1 + 1}}) {
        SCOPED_TRACE(key);
        const auto before = State();
        EXPECT_EQ(Send(WM_KEYDOWN, key), 0);
        EXPECT_EQ(State(), before);
    }
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(Dialogs.empty());
}

// F1 opens the about box through the virtual hook, with the GL and GLU versions of the
// moment; a version query that gives no text (no current context) contributes "".
TEST_F(InputTest, F1ShowsTheAboutBox) {
    for (bool current : {true, false}) {
        SCOPED_TRACE(current ? "context current" : "no context");
        Dialogs.clear();
        Form->Log.clear();
        if (!current) {
            ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
        }
        const std::string gl = GLText(glGetString(GL_VERSION));
        const std::string glu = GLText(gluGetString(GLU_VERSION));
        EXPECT_EQ(gl.empty(), !current);
        const int frames = Send(WM_KEYDOWN, VK_F1);
        if (!current) {
            ASSERT_TRUE(wglMakeCurrent(Form->FDC, Form->FRC));
        }
        EXPECT_EQ(frames, 0);
        EXPECT_EQ(Form->Log, std::vector<std::string>{"ShowAboutBox"});
        ASSERT_EQ(Dialogs.size(), 1u);
        const DialogRecord& box = Dialogs.front();
        EXPECT_EQ(box.What, DialogRecord::Kind::Box);
        EXPECT_EQ(box.Caption, "TKalvo");
        EXPECT_EQ(box.Flags & MB_ICONINFORMATION, MB_ICONINFORMATION);
        const std::vector<std::string> lines = Lines(box.Text);
        ASSERT_EQ(lines.size(), 5u) << box.Text;
        EXPECT_FALSE(lines[1].empty());
        EXPECT_EQ(box.Text, "Kalvo 1.2\n" + lines[1] + "\n\nOpenGL, wersja " + gl + "\nGLU, wersja " + glu);
    }
}

// --- re-entrance ---

// The about box runs a message loop of its own: paint, mouse and timer events handled while
// it is up run the window procedure again inside the F1 handler.
TEST_F(InputTest, WindowProcedureCanBeEnteredAgainFromTheAboutBox) {
    Form->WhileAboutBoxIsUp = [&] {
        EXPECT_EQ(Send(WM_PAINT), 1);
        EXPECT_EQ(Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(10, 10)), 0);
        EXPECT_EQ(Send(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(17, 10)), 1);
        EXPECT_EQ(Send(WM_LBUTTONUP), 0);
        EXPECT_EQ(Tick(), 1);
        Send(WM_KEYDOWN, VK_RETURN);
    };
    Send(WM_KEYDOWN, VK_F1);
    EXPECT_EQ(Dialogs.size(), 1u);
    // The drag's 1.4 degrees plus one tick at its last speed of 7.
    EXPECT_EQ(Form->FCameraPhi, static_cast<float>(1.4f + 10.0 * 7 * 0.01));
    EXPECT_TRUE(Spinning());
    EXPECT_TRUE(Form->FMaximized);
}

}  // namespace
