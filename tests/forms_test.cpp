// Forms of one's own and several forms at once: the default and the form's own client size
// and placement with the first frame on screen at once (no window manager here), redraws on
// request, each form's frames, set-ups, messages and ticks with its own context, and what ends
// the program.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QOpenGLContext>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "TestSupport.h"

using PlatformTesting::Failure;

namespace {

struct TRgb {
    int R, G, B;
    bool operator==(const TRgb& o) const { return R == o.R && G == o.G && B == o.B; }
};
std::ostream& operator<<(std::ostream& Out, const TRgb& C) {
    return Out << "(" << C.R << ", " << C.G << ", " << C.B << ")";
}
TColor ToTColor(const TRgb& C) { return static_cast<TColor>(C.R | (C.G << 8) | (C.B << 16)); }

// A probe form with a background of its own and an unlit square of its own colour in the
// middle, fixed to the viewer. Its context carries a mark (the point size) that no other
// context has, so that what it sees of GL shows whose context is current.
class TSceneForm : public TProbeForm {
public:
    void Create(TComponent* Owner) override {
        TProbeForm::Create(Owner);
        glPointSize(Mark);
        Marked = true;
        SetKolorTla(ToTColor(Background));
    }
    void DrawScene() override {
        TProbeForm::DrawScene();
        NoteContext();
        glPushMatrix();
        glLoadIdentity();
        glDisable(GL_LIGHTING);
        glColor3ub(static_cast<GLubyte>(Scene.R), static_cast<GLubyte>(Scene.G), static_cast<GLubyte>(Scene.B));
        glBegin(GL_QUADS);
        glVertex3f(-1, -1, -5);
        glVertex3f(1, -1, -5);
        glVertex3f(1, 1, -5);
        glVertex3f(-1, 1, -5);
        glEnd();
        glEnable(GL_LIGHTING);
        glPopMatrix();
    }
    void SetupLights() override {
        TProbeForm::SetupLights();
        NoteContext();
    }
    // Whether the real current context is this form's: its mark, or none at all when its
    // activation failed.
    void NoteContext() {
        if (!Marked) return;
        if (!FRC || wglGetCurrentContext() != FRC) {
            (QOpenGLContext::currentContext() ? Foreign : WithoutContext)++;
            return;
        }
        GLfloat mark = 0;
        glGetFloatv(GL_POINT_SIZE, &mark);
        (mark == Mark ? Own : Foreign)++;
    }

    // Set before creation.
    static inline GLfloat NextMark = 1;
    static inline TRgb NextBackground{0, 0, 0}, NextScene{255, 255, 255};
    const GLfloat Mark = NextMark;
    const TRgb Background = NextBackground, Scene = NextScene;

    bool Marked = false;  // from the end of TKalvo's construction on
    int Own = 0, Foreign = 0, WithoutContext = 0;
};

// A form of the given mark and colours, owned by Owner, its window moved to a place of its own
// (centred, all would stand on each other).
TSceneForm* CreateSceneForm(TComponent* Owner, GLfloat Mark, TRgb Background, TRgb Scene) {
    constexpr int kSpacing = 640;  // two default windows side by side on a 1280 pixels wide screen
    TSceneForm::NextMark = Mark;
    TSceneForm::NextBackground = Background;
    TSceneForm::NextScene = Scene;
    TSceneForm* form = CreateFormOwned<TSceneForm>(Owner);
    WindowOf(*form)->setPosition(static_cast<int>(Mark) % 2 * kSpacing, 0);
    return form;
}

// The form's client area as the screen shows it.
QImage OnScreen(TForm& Form) {
    const QRect client = WindowOf(Form)->geometry();
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, client.x(), client.y(), client.width(), client.height())
        .toImage();
}

TRgb PixelAt(const QImage& Image, int X, int Y) {
    const QRgb p = Image.pixel(X, Y);
    return {qRed(p), qGreen(p), qBlue(p)};
}

// The form's picture: its background at the corners, its square in the middle.
::testing::AssertionResult ShowsPicture(const QImage& shot, const TSceneForm& Form) {
    if (shot.isNull()) return ::testing::AssertionFailure() << "no screenshot";
    const int right = shot.width() - 3, bottom = shot.height() - 3;
    for (const auto& [x, y] : {std::pair{2, 2}, {right, 2}, {2, bottom}, {right, bottom}}) {
        const TRgb corner = PixelAt(shot, x, y);
        if (!(corner == Form.Background))
            return ::testing::AssertionFailure() << "the corner at " << x << "," << y << " is " << corner
                                                 << ", not the background " << Form.Background;
    }
    const TRgb middle = PixelAt(shot, shot.width() / 2, shot.height() / 2);
    if (!(middle == Form.Scene))
        return ::testing::AssertionFailure() << "the middle is " << middle << ", not the scene " << Form.Scene;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ShowsItsPicture(TSceneForm& Form) { return ShowsPicture(OnScreen(Form), Form); }

bool Exposed(TForm& Form) { return WindowOf(Form)->isExposed(); }

constexpr TRgb kRed{200, 30, 30}, kYellow{240, 220, 0}, kBlue{20, 40, 160}, kWhite{255, 255, 255};
constexpr TRgb kGrey{90, 90, 90}, kGreen{20, 160, 60};

class Forms : public testing::Test {
protected:
    void SetUp() override { PlatformTesting::CaptureDialogs(&Dialogs); }
    void TearDown() override {
        PlatformTesting::InjectFailure(Failure::Activation, false);
        PlatformTesting::CaptureDialogs(nullptr);
    }
    std::vector<PlatformTesting::DialogRecord> Dialogs;
};

// --- size, placement and the first frame ---

// A form that may set its client size in its construction steps, and its caption; it keeps
// what the screen shows right after the first frame that reached it.
class TSizedForm : public TSceneForm {
public:
    void Create(TComponent* Owner) override {
        TSceneForm::Create(Owner);
        if (Width != 0) SetClientWidth(Width);
        if (Height != 0) SetClientHeight(Height);
        SetCaption("Własna forma");
        SizeAfterSteps = {ClientWidth(), ClientHeight()};
    }
    void RenderFrame() override {
        TSceneForm::RenderFrame();
        if (FirstShown.isNull() && WindowOf(*this)->isExposed()) FirstShown = OnScreen(*this);
    }
    static inline int Width = 0, Height = 0;  // 0: that side is not set
    QSize SizeAfterSteps;
    QImage FirstShown;
};

TEST_F(Forms, AFormOpensCentredAtItsSizeWithItsFirstFrameOnScreenAtOnce) {
    struct SizeCase {
        int SetWidth, SetHeight;  // 0: not set
        int Width, Height;
    };
    // Each side that is not set keeps the default.
    const SizeCase cases[] = {
        {0, 0, 640, 480}, {300, 0, 300, 480}, {0, 200, 640, 200}, {500, 300, 500, 300}, {1000, 700, 1000, 700},
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const SizeCase& c : cases) {
        const std::string name = std::to_string(c.Width) + " x " + std::to_string(c.Height);
        TSceneForm::NextBackground = kBlue;
        TSceneForm::NextScene = kYellow;
        TSizedForm::Width = c.SetWidth;
        TSizedForm::Height = c.SetHeight;
        auto form = MakeForm<TSizedForm>();
        EXPECT_EQ(form->SizeAfterSteps, QSize(c.Width, c.Height)) << name << ": read back in the steps";
        EXPECT_EQ(WindowOf(*form)->title().toStdString(), "Własna forma");
        form->Show();
        ASSERT_TRUE(WaitFor([&] { return !form->FirstShown.isNull(); })) << name;
        // The first frame on the screen is the whole picture, without any resize.
        EXPECT_TRUE(ShowsPicture(form->FirstShown, *form)) << name << ": the first frame shown";
        EXPECT_EQ(form->ClientWidth(), c.Width) << name;
        EXPECT_EQ(form->ClientHeight(), c.Height) << name;
        QRect centred(0, 0, c.Width, c.Height);
        centred.moveCenter(screen.center());
        EXPECT_EQ(WindowOf(*form)->geometry(), centred) << name;
        EXPECT_TRUE(ShowsItsPicture(*form)) << name;
    }
    EXPECT_TRUE(Dialogs.empty());
}

// --- redraws on request ---

TEST_F(Forms, InvalidateGivesOnePaintForSeveralCallsAndNoneWhileHidden) {
    auto form = MakeForm<TRecordingForm>();
    form->Invalidate();
    EXPECT_FALSE(form->HandleAllocated()) << "a form without a window got one";
    QWindow* window = WindowOf(*form);
    const auto invalidate = [&](int Times) {
        for (int i = 0; i < Times; ++i) form->Invalidate();
    };
    const struct {
        const char* Name;
        std::function<void()> Before, Steps;
        size_t Paints;
    } cases[] = {
        {"three calls", [&] { window->show(); }, [&] { invalidate(3); }, 1},
        {"one call", [] {}, [&] { invalidate(1); }, 1},
        {"hidden", [&] { window->hide(); }, [&] { invalidate(2); }, 0},
        {"hidden after the call", [&] { window->show(); }, [&] { invalidate(1); window->hide(); }, 0},
    };
    for (const auto& c : cases) {
        c.Before();
        // What the window system sends on a show comes within this time.
        PumpEvents(300);
        form->Messages.clear();
        c.Steps();
        EXPECT_TRUE(form->Only(WM_PAINT).empty()) << c.Name << ": painted at once, not through the loop";
        PumpEvents(300);
        EXPECT_EQ(form->Only(WM_PAINT).size(), c.Paints) << c.Name;
    }
}

// --- several forms ---

TEST_F(Forms, EveryFrameSetUpMessageAndTickOfAFormRunsWithItsOwnContext) {
    FormPtr<TSceneForm> first(CreateSceneForm(nullptr, 2, kRed, kWhite));
    FormPtr<TSceneForm> second(CreateSceneForm(nullptr, 3, kGrey, kGreen));
    // The second form's construction left its own context current; the first form's property
    // writers draw and set up with the first's.
    ASSERT_EQ(wglGetCurrentContext(), second->FRC);
    first->SetNatezenieSwiatlaOtoczenia(0.6f);
    first->SetMgla(true);
    EXPECT_FALSE(second->Mgla()) << "fog switched on in the other form's context";
    EXPECT_TRUE(first->Mgla());
    first->SetMgla(false);

    // Messages: a key for the first while the second's context is current.
    second->RenderFrame();
    GLfloat markInKeyHandler = 0;
    first->OnKeyDown = [&](TObject*, WORD&, TShiftState) { glGetFloatv(GL_POINT_SIZE, &markInKeyHandler); };
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QCoreApplication::sendEvent(WindowOf(*first), &key);
    EXPECT_EQ(markInKeyHandler, first->Mark);

    // Ticks: a timer of the second form's own reads its context while the first spins.
    int ownTicks = 0, foreignTicks = 0;
    TTimer* own = new TTimer(second.get());
    own->SetInterval(15);
    own->OnTimer = [&](TObject*) {
        GLfloat mark = 0;
        glGetFloatv(GL_POINT_SIZE, &mark);
        (mark == second->Mark ? ownTicks : foreignTicks)++;
    };
    own->SetEnabled(true);
    first->Show();
    second->Show();
    first->StartFreeRotation(10, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return ownTicks + foreignTicks >= 10; }));
    own->SetEnabled(false);
    EXPECT_EQ(foreignTicks, 0) << "a timer of the second form ticked in the first form's context";

    // Both spin.
    second->StartFreeRotation(0, 10, 0);
    const int firstFrames = first->Frames, secondFrames = second->Frames;
    ASSERT_TRUE(WaitFor([&] {
        return Exposed(*first) && Exposed(*second) && first->Frames > firstFrames + 20 &&
               second->Frames > secondFrames + 20;
    }));

    for (TSceneForm* form : {first.get(), second.get()}) {
        EXPECT_GT(form->Own, 20);
        EXPECT_EQ(form->Foreign, 0) << "a frame or set-up in another form's context";
        EXPECT_EQ(form->WithoutContext, 0);
        EXPECT_TRUE(ShowsItsPicture(*form));
    }
    EXPECT_TRUE(Dialogs.empty());
}

TEST_F(Forms, AFormWhoseActivationFailedDrawsWithoutAnyContext) {
    FormPtr<TSceneForm> working(CreateSceneForm(nullptr, 4, kRed, kWhite));
    working->Show();
    ASSERT_TRUE(WaitFor([&] { return Exposed(*working); }));
    PlatformTesting::InjectFailure(Failure::Activation, true);
    FormPtr<TSceneForm> failed(CreateSceneForm(nullptr, 5, kGrey, kGreen));
    PlatformTesting::InjectFailure(Failure::Activation, false);
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(failed->Caption(), "Kalvo, OpenGL ") << "no context, no version";

    failed->Show();
    failed->SetMgla(true);
    failed->SetKolorTla(ToTColor(kBlue));
    working->StartFreeRotation(10, 0, 0);
    failed->StartFreeRotation(10, 0, 0);
    const int workingFrames = working->Frames, failedFrames = failed->Frames;
    ASSERT_TRUE(WaitFor([&] {
        return Exposed(*failed) && working->Frames > workingFrames + 20 && failed->Frames > failedFrames + 20;
    }));
    EXPECT_GT(failed->WithoutContext, 20);
    EXPECT_EQ(failed->Own + failed->Foreign, 0) << "the failed form drew into a context";
    EXPECT_EQ(working->Foreign + working->WithoutContext, 0);
    EXPECT_FALSE(working->Mgla()) << "the failed form's fog reached the working form";
    EXPECT_TRUE(ShowsItsPicture(*working));
}

// --- Release ---

// What a released form's handlers and destruction saw: how many of its handlers were running
// (WndProc and the test's own), whether it is gone, and whether it went while one ran.
struct ReleaseProbe {
    int Running = 0;
    bool Gone = false;
    bool GoneInAHandler = false;
};

// Closes the real boxes open now, as their OK would.
void CloseModalWindows() {
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isModal() && w->isVisible()) w->close();
}

class TReleasingForm : public TSceneForm {
public:
    // With ReleaseInConstruction, its construction steps release it, then wait in a real box.
    void Create(TComponent* Owner) override {
        TSceneForm::Create(Owner);
        if (ReleaseInConstruction) Handle([this] {
                Release();
                ShowMessage("Czekaj");
            });
    }
    ~TReleasingForm() override {
        Probe->Gone = true;
        Probe->GoneInAHandler = Probe->Running > 0;
    }
    void WndProc(TMessage& Message) override {
        ReleaseProbe& probe = *Probe;  // outlives the form
        ++probe.Running;
        TSceneForm::WndProc(Message);
        --probe.Running;
    }
    // Runs a handler's body as one of this form's handlers, and uses the form after it.
    void Handle(const std::function<void()>& Body) {
        ReleaseProbe& probe = *Probe;
        ++probe.Running;
        Body();
        SetCaption("Zwolniona");
        --probe.Running;
    }
    static inline ReleaseProbe* NextProbe = nullptr;
    static inline bool ReleaseInConstruction = false;
    ReleaseProbe* const Probe = NextProbe;
};

// A form that calls Release from one of its own handlers (or whose close handler frees it)
// lives until that handler, and every other in progress, has returned; a handler that waits in
// a real box is in progress. Then it is destroyed, and the other form draws on.
TEST_F(Forms, AFormReleasedFromItsOwnHandlerGoesOnceEveryHandlerHasReturned) {
    struct Case {
        const char* Name;
        // Binds the releasing handler and sets it off.
        std::function<void(TReleasingForm& Form)> Release;
    };
    const auto keyDown = [](TReleasingForm& f) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0, 0);
        QCoreApplication::sendEvent(WindowOf(f), &press);
    };
    const Case cases[] = {
        {"OnKeyDown",
         [&](TReleasingForm& f) {
             f.OnKeyDown = [&f](TObject*, WORD&, TShiftState) { f.Handle([&] { f.Release(); }); };
             keyDown(f);
         }},
        {"OnTimer",
         [](TReleasingForm& f) {
             auto* timer = new TTimer(&f);
             timer->SetInterval(10);
             timer->OnTimer = [&f](TObject*) { f.Handle([&] { f.Release(); }); };
         }},
        {"DrawScene",
         [](TReleasingForm& f) {
             f.OnDrawScene = [&f] { f.Handle([&] { f.Release(); }); };
             f.Invalidate();
         }},
        {"OnCloseCaFree",
         [](TReleasingForm& f) {
             f.OnClose = [](TObject*, TCloseAction& Action) { Action = TCloseAction::caFree; };
             QCloseEvent close;
             QCoreApplication::sendEvent(WindowOf(f), &close);
         }},
        // The key handler waits in a real box while the form's timer releases it.
        {"WhileItsKeyHandlerWaitsInABox",
         [&](TReleasingForm& f) {
             PlatformTesting::CaptureDialogs(nullptr);
             PlatformTesting::OnRealDialog({});
             auto* timer = new TTimer(&f);
             timer->SetInterval(10);
             timer->OnTimer = [&f, timer](TObject*) {
                 timer->SetEnabled(false);
                 f.Handle([&] { f.Release(); });
             };
             QTimer closer;
             QObject::connect(&closer, &QTimer::timeout, CloseModalWindows);
             closer.start(300);
             f.OnKeyDown = [&f](TObject*, WORD&, TShiftState) { f.Handle([] { ShowMessage("Czekaj"); }); };
             keyDown(f);
             PlatformTesting::OnRealDialog([](const PlatformTesting::DialogRecord& Box) {
                 ADD_FAILURE() << "a real message box opened: \"" << Box.Text << "\"";
             });
             PlatformTesting::CaptureDialogs(&Dialogs);
         }},
    };
    TSceneForm* other = CreateSceneForm(nullptr, 8, kBlue, kYellow);
    other->Show();
    other->StartFreeRotation(10, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ReleaseProbe probe;
        TReleasingForm::NextProbe = &probe;
        TSceneForm::NextMark = 9;
        auto* form = CreateFormOwned<TReleasingForm>(nullptr);
        form->Show();
        ASSERT_TRUE(WaitFor([&] { return Exposed(*form); }));
        const int otherFrames = other->Frames;
        c.Release(*form);
        EXPECT_TRUE(WaitFor([&] { return probe.Gone; })) << "never destroyed";
        EXPECT_FALSE(probe.GoneInAHandler) << "destroyed while a handler of it ran";
        EXPECT_TRUE(WaitFor([&] { return other->Frames > otherFrames + 5; })) << "the other form stopped drawing";
    }
    EXPECT_EQ(other->Foreign + other->WithoutContext, 0);
    EXPECT_TRUE(WaitFor([&] { return ShowsItsPicture(*other); }));
    EXPECT_TRUE(Dialogs.empty());
    delete other;
}

// Released in its construction steps, a form goes only when the loop runs after them, never in
// the loop of a box that those steps wait in.
TEST_F(Forms, AFormReleasedInItsConstructionGoesOnceTheLoopRunsAfterIt) {
    PlatformTesting::CaptureDialogs(nullptr);
    PlatformTesting::OnRealDialog({});
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, CloseModalWindows);
    closer.start(200);
    ReleaseProbe probe;
    TReleasingForm::NextProbe = &probe;
    TReleasingForm::ReleaseInConstruction = true;
    CreateFormOwned<TReleasingForm>(nullptr);
    TReleasingForm::ReleaseInConstruction = false;
    PlatformTesting::OnRealDialog([](const PlatformTesting::DialogRecord& Box) {
        ADD_FAILURE() << "a real message box opened: \"" << Box.Text << "\"";
    });
    PlatformTesting::CaptureDialogs(&Dialogs);
    EXPECT_FALSE(probe.GoneInAHandler) << "destroyed in its construction";
    EXPECT_TRUE(WaitFor([&] { return probe.Gone; })) << "never destroyed";
}

// Last in this program: it gives the application its main form. Another form's destruction,
// or its release from its own handler, leaves the main form drawing.
TEST_F(Forms, OnlyTheMainFormEndsTheProgramAndClosingASecondOneHidesIt) {
    constexpr int kOwnExit = 7;
    TSceneForm::NextMark = 6;
    TSceneForm::NextBackground = kRed;
    TSceneForm::NextScene = kWhite;
    TSceneForm* main = nullptr;
    Application->CreateForm(main);
    ASSERT_EQ(Application->MainForm(), main);
    TSceneForm* second = CreateSceneForm(Application, 7, kGrey, kGreen);
    main->Show();
    second->Show();
    main->StartFreeRotation(10, 0, 0);
    second->StartFreeRotation(10, 0, 0);

    // A third form that releases itself from its key handler.
    ReleaseProbe probe;
    TReleasingForm::NextProbe = &probe;
    TSceneForm::NextMark = 9;
    auto* third = CreateFormOwned<TReleasingForm>(Application);
    third->OnKeyDown = [third](TObject*, WORD&, TShiftState) { third->Handle([&] { third->Release(); }); };
    third->Show();

    // Close the second form, then destroy it, and the third releases itself: the loop goes on,
    // and the main form draws on.
    bool secondHidden = false;
    int mainFramesAfter = 0;
    QObject guard;  // takes its timers along once the loop has ended
    QTimer::singleShot(200, &guard, [&] {
        QCloseEvent close;
        QCoreApplication::sendEvent(WindowOf(*second), &close);
        secondHidden = !second->Visible();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0, 0);
        QCoreApplication::sendEvent(WindowOf(*third), &press);
    });
    QTimer::singleShot(400, &guard, [&] {
        delete second;
        mainFramesAfter = main->Frames;
    });
    QTimer::singleShot(800, &guard, [&] {
        EXPECT_TRUE(ShowsItsPicture(*main));
        QCoreApplication::exit(kOwnExit);
    });
    EXPECT_EQ(QCoreApplication::exec(), kOwnExit) << "the second or third form ended the loop";
    EXPECT_TRUE(secondHidden);
    EXPECT_TRUE(probe.Gone && !probe.GoneInAHandler);
    EXPECT_TRUE(main->Visible());
    EXPECT_GT(main->Frames, mainFramesAfter + 10) << "the main form stopped drawing";
    EXPECT_EQ(main->Foreign + main->WithoutContext, 0);

    // The main form's destruction ends the loop, with exit code 0.
    QTimer::singleShot(100, &guard, [&] { delete main; });
    QTimer::singleShot(2000, &guard, [] { QCoreApplication::exit(kOwnExit); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

}  // namespace
