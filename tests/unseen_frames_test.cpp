// Frames of a window that was shown and cannot be seen: no drawing, the spin going on, a frame
// as soon as the window is seen again, and the lights placed as after drawn frames. Runs under
// openbox (minimised as a user does, through the window manager) and under a headless weston
// (a minimised window gets no frame callbacks).
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <QCoreApplication>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QProcess>
#include <QVariant>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>

#include "TestSupport.h"

namespace {

constexpr float kSpinSpeed = 10.0f;  // a degree a tick
constexpr float kAdvance = 20.0f;    // degrees that the spin turns while the window is unseen
constexpr GLfloat kLightPosition[4] = {0.0f, -10.0f, 10.0f, 1.0f};

bool OnWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

int DrawnFrames(const TProbeForm& Form) { return static_cast<int>(std::count(Form.Log.begin(), Form.Log.end(), "DrawScene")); }

// The window manager minimises, restores or resizes the form's window, as its taskbar or a
// user's drag would: xdotool's command, the window, then the numbers.
void AskWindowManager(TForm& Form, std::initializer_list<QVariant> Command) {
    QStringList arguments;
    for (const QVariant& part : Command) arguments << part.toString();
    arguments.insert(1, "--sync");
    arguments.insert(2, QString::number(WindowOf(Form)->winId()));
    ASSERT_EQ(QProcess::execute("xdotool", arguments), 0) << arguments.join(' ').toStdString();
}

// A probe form that places light 2 in its lights hook, under the model-view matrix of the moment.
class TPlacedLightForm : public TProbeForm {
public:
    void SetupLights() override {
        glLightfv(GL_LIGHT2, GL_POSITION, kLightPosition);
        TProbeForm::SetupLights();
    }
};

template <class T>
FormPtr<T> ShownForm() {
    auto form = MakeForm<T>();
    form->Show();
    EXPECT_TRUE(WaitFor([&] { return form->CanBeSeen() && DrawnFrames(*form) > 0; }));
    return form;
}

// The scene's turn about y, from the matrix DrawScene saw, against the form's angle now.
void ExpectSceneTurnedBy(const TProbeForm& Form) {
    const double phi = static_cast<double>(Form.FCameraPhi) * 3.14159265358979 / 180.0;
    EXPECT_NEAR(Form.SceneMatrix[0], std::cos(phi), 1e-4);
    EXPECT_NEAR(Form.SceneMatrix[8], std::sin(phi), 1e-4);
}

TEST(UnseenFrames, AMinimisedFormDrawsNothingSpinsOnAndDrawsAtOnceWhenRestored) {
    if (OnWayland()) GTEST_SKIP() << "a Wayland client cannot have its window restored";
    // Minimised by the window manager, Qt's window only stops being exposed; minimised by the
    // program, it also reports the state, which may still stand when the restore's expose comes.
    const struct {
        const char* Who;
        std::function<void(TForm&)> Minimise;
    } cases[] = {
        {"window manager", [](TForm& Form) { AskWindowManager(Form, {"windowminimize"}); }},
        {"program", [](TForm& Form) { WindowOf(Form)->showMinimized(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Who);
        auto form = ShownForm<TProbeForm>();
        form->StartFreeRotation(kSpinSpeed, 0, 0);

        c.Minimise(*form);
        ASSERT_TRUE(WaitFor([&] { return !form->CanBeSeen(); }));
        form->Log.clear();
        const float before = form->FCameraPhi;
        const int calls = form->Frames;
        ASSERT_TRUE(WaitFor([&] { return form->FCameraPhi >= before + kAdvance; }));
        EXPECT_GT(form->Frames, calls);  // the ticks still ask for frames
        EXPECT_EQ(DrawnFrames(*form), 0);

        // Stopped, so that the frame that comes is the restore's own, not a tick's.
        form->FTimer->SetEnabled(false);
        AskWindowManager(*form, {"windowactivate"});
        ASSERT_TRUE(WaitFor([&] { return DrawnFrames(*form) > 0; }));
        EXPECT_TRUE(form->CanBeSeen());
        ExpectSceneTurnedBy(*form);
    }
}

// The order in which a window system reports a restore: here the expose comes first, while
// the window still reports itself minimised, and the state change after it.
TEST(UnseenFrames, ARestoreWhoseExposeCameFirstDrawsWithTheStateChange) {
    auto form = ShownForm<TProbeForm>();
    QWindow* window = WindowOf(*form);
    window->setWindowStates(Qt::WindowMinimized);  // reported at once; the window system follows later
    QExposeEvent expose(QRect(QPoint(), window->size()));
    QCoreApplication::sendEvent(window, &expose);
    ASSERT_FALSE(form->CanBeSeen());
    form->Log.clear();

    window->setWindowStates(Qt::WindowNoState);
    QWindowStateChangeEvent change(Qt::WindowMinimized);
    QCoreApplication::sendEvent(window, &change);
    EXPECT_TRUE(form->CanBeSeen());
    EXPECT_EQ(DrawnFrames(*form), 1);
}

TEST(UnseenFrames, LightsAfterResizesWhileMinimisedStandAsOnAFormNeverMinimised) {
    if (OnWayland()) GTEST_SKIP() << "a Wayland client cannot have its window restored";
    auto minimised = ShownForm<TPlacedLightForm>();
    auto shown = ShownForm<TPlacedLightForm>();
    for (TPlacedLightForm* form : {minimised.get(), shown.get()}) {
        form->FCameraPhi = 40.0f;
        form->FCameraTheta = 15.0f;
        form->FCameraX = 0.5f;
        form->RenderFrame();
    }

    AskWindowManager(*minimised, {"windowminimize"});
    ASSERT_TRUE(WaitFor([&] { return !minimised->CanBeSeen(); }));
    // Two: the second set-up places the lights under the matrix that the first one's frame left.
    for (TPlacedLightForm* form : {minimised.get(), shown.get()}) {
        for (int width : {500, 520}) {
            AskWindowManager(*form, {"windowsize", width, 360});
            ASSERT_TRUE(WaitFor([&] { return form->ClientWidth() == width; }));
        }
    }
    ASSERT_FALSE(minimised->CanBeSeen());
    minimised->Log.clear();
    AskWindowManager(*minimised, {"windowactivate"});
    ASSERT_TRUE(WaitFor([&] { return DrawnFrames(*minimised) > 0; }));

    MakeOwnContextCurrent(shown->FDC);
    const auto expected = GetLight4(GL_LIGHT2, GL_POSITION);
    MakeOwnContextCurrent(minimised->FDC);
    const auto placed = GetLight4(GL_LIGHT2, GL_POSITION);
    for (size_t i = 0; i < placed.size(); ++i) EXPECT_NEAR(placed[i], expected[i], 1e-4) << "component " << i;
}

TEST(UnseenFrames, AWindowWithoutFrameCallbacksDrawsNoFrames) {
    if (!OnWayland()) GTEST_SKIP() << "frame callbacks are Wayland's";
    auto form = ShownForm<TProbeForm>();
    form->StartFreeRotation(kSpinSpeed, 0, 0);

    // Weston hides a minimised window and sends it no frame callbacks; Qt's window stops
    // being exposed when none came for a while. Its state is set back to normal, so that
    // only the missing callbacks keep the window unseen (weston keeps it minimised).
    WindowOf(*form)->showMinimized();
    ASSERT_TRUE(WaitFor([&] { return !WindowOf(*form)->isExposed(); }));
    WindowOf(*form)->setWindowStates(Qt::WindowNoState);
    ASSERT_FALSE(form->CanBeSeen());
    form->Log.clear();
    const float before = form->FCameraPhi;
    ASSERT_TRUE(WaitFor([&] { return form->FCameraPhi >= before + kAdvance; }));
    EXPECT_FALSE(WindowOf(*form)->isExposed());
    EXPECT_EQ(DrawnFrames(*form), 0);
}

}  // namespace
