// TKalvo's construction and destruction with each set-up failure, its field defaults (set after
// the resource step), its properties (round trips, ambient clamping, the ambient caption, what
// draws) and the quit message of its destruction.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "TestSupport.h"

using PlatformTesting::DialogRecord;
using PlatformTesting::Failure;

// Each test builds a fresh probe form through MakeForm, which runs the construction steps, then
// compares recorded dialogs, the form's fields, its Frames and Log counters and the live OpenGL
// state with expected values. Failures have to be injected before MakeForm, since construction is
// where they strike. Frames and Log keep growing over a form's life, so a test either expects
// running totals or resets them before the write it measures. Direct GL queries rely on the form's
// context being current, which successful construction leaves it.
const char* const kPixelFormatFailed = "Nie udało się ustalić formatu pikseli";
const char* const kContextFailed = "Nie udało się pobrać uchwytu kontekstu grafiki";
const char* const kActivationFailed = "Inicjacja grafiki OpenGL nie powiodła się";

// Dialogs go into a member vector whose address is handed out for the whole test, so the vector
// may be cleared but the capture has to end before the fixture dies.
class Construction : public testing::Test {
protected:
    void SetUp() override { PlatformTesting::CaptureDialogs(&Dialogs); }
    void TearDown() override {
        // Injected failures outlive the form they were meant for; switching all three off here
        // keeps them from the next test, even when an assertion failed midway.
        for (Failure f : {Failure::PixelFormat, Failure::ContextCreation, Failure::Activation})
            PlatformTesting::InjectFailure(f, false);
        PlatformTesting::CaptureDialogs(nullptr);
    }
    // Keeps the order in which the dialogs came, so comparing with a list checks order and number
    // as well as wording.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const DialogRecord& d : Dialogs) texts.push_back(d.Text);
        return texts;
    }
    std::vector<DialogRecord> Dialogs;
};

TEST_F(Construction, FailuresAreReportedInOrderAndConstructionGoesOn) {
    struct FailureCase {
        bool PixelFormat, Context, Activation;
        std::vector<std::string> Messages;
    };
    // A context that was never created cannot be made current either.
    const FailureCase cases[] = {
        {false, false, false, {}},
        {true, false, false, {kPixelFormatFailed}},
        {false, true, false, {kContextFailed, kActivationFailed}},
        {false, false, true, {kActivationFailed}},
        {true, true, false, {kPixelFormatFailed, kContextFailed, kActivationFailed}},
        {true, false, true, {kPixelFormatFailed, kActivationFailed}},
        {true, true, true, {kPixelFormatFailed, kContextFailed, kActivationFailed}},
    };
    for (const FailureCase& c : cases) {
        // Empties the vector in place: the capture still points at it, and messages of the
        // previous case would otherwise count for this one.
        Dialogs.clear();
        // All three switches are written in every case, false included, so nothing carries over
        // from the case before.
        PlatformTesting::InjectFailure(Failure::PixelFormat, c.PixelFormat);
        PlatformTesting::InjectFailure(Failure::ContextCreation, c.Context);
        PlatformTesting::InjectFailure(Failure::Activation, c.Activation);
        auto form = MakeForm<TProbeForm>();
        EXPECT_EQ(Texts(), c.Messages) << c.PixelFormat << c.Context << c.Activation;
        for (const DialogRecord& d : Dialogs) EXPECT_EQ(d.What, DialogRecord::Kind::Message);
        // The set-up runs and the caption is set in every case.
        EXPECT_EQ(form->Log, (std::vector<std::string>{"SetupLighting", "SetupLights"}));
        // A failed pixel format alone does not count here: in the case {true, false, false} one
        // message appears, yet the context is expected to be current and to report a version.
        const bool current = !c.Context && !c.Activation;
        const char* version = current ? reinterpret_cast<const char*>(glGetString(GL_VERSION)) : nullptr;
        // Without a context the version is null, which std::string must not be given; the caption
        // then ends right after "OpenGL " with its trailing space.
        EXPECT_EQ(form->Caption(), std::string("Kalvo, OpenGL ") + (version ? version : ""));
        EXPECT_EQ(current, version != nullptr);
        // Nothing of it drew a frame or started the timer.
        EXPECT_EQ(form->Frames, 0);
        EXPECT_FALSE(form->FTimer->Enabled());
        form.reset();  // the destructor checks nothing and must do no harm
        // Holds after a successful construction too: a destroyed form may not leave its context
        // current, and the next case starts without one.
        EXPECT_EQ(wglGetCurrentContext(), nullptr);
    }
}

TEST_F(Construction, FieldDefaults) {
    auto form = MakeForm<TProbeForm>();
    EXPECT_TRUE(Dialogs.empty());
    EXPECT_NE(form->FDC, nullptr);
    EXPECT_NE(form->FRC, nullptr);
    EXPECT_EQ(wglGetCurrentContext(), form->FRC);
    EXPECT_EQ(form->KolorTla(), 0u);
    EXPECT_TRUE(form->ObslugaMyszy());
    EXPECT_EQ(form->FCameraR, 10.0f);
    for (float f : {form->FCameraPhi, form->FCameraTheta, form->FCameraX, form->FCameraY, form->FDragPhi,
                    form->FDragTheta, form->FDragX, form->FDragY, form->FSpeedPhi, form->FSpeedTheta})
        EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(form->FMouseDownX + form->FMouseDownY + form->FLastMouseX + form->FLastMouseY, 0);
    EXPECT_TRUE(form->SwobodneObroty());
    EXPECT_EQ(form->SwobodneObrotyWygaszanie(), 0.3f);
    EXPECT_EQ(form->NatezenieSwiatlaOtoczenia(), 0.3f);
    EXPECT_FALSE(form->FMaximized);
    EXPECT_FALSE(form->NieruchomyPokoj());
    EXPECT_EQ(form->NieruchomyPokoj_Kolor(), 0xFF0000u);
    EXPECT_TRUE(form->Teksturowanie());
    EXPECT_FALSE(form->FShowInfo);
    EXPECT_FALSE(form->FShowAxes);
    EXPECT_FALSE(form->Mgla());
    EXPECT_EQ(form->FTimer->Interval(), 10u);
    EXPECT_FALSE(form->Visible());
    // The set-up at construction used the default ambient intensity, written without its writer.
    const auto ambient = GetFloat4(GL_LIGHT_MODEL_AMBIENT);
    // The one intensity fills red, green and blue; the fourth component stays 1.
    EXPECT_EQ(ambient, (std::array<GLfloat, 4>{0.3f, 0.3f, 0.3f, 1.0f}));
}

// The resource comes first and the defaults after: what a derived LoadResource stores is lost.
TEST_F(Construction, DefaultsOverwriteWhatTheResourceStepSet) {
    // Every value written here differs from its default, so finding the defaults afterwards proves
    // that they were stored later than this step.
    class TResourceSetsProperties : public TProbeForm {
    protected:
        void LoadResource() override {
            SetObslugaMyszy(false);
            SetNieruchomyPokoj(true);
            SetNieruchomyPokoj_Kolor(0x123456);
            SetTeksturowanie(false);
            SetSwobodneObroty(false);
            SetSwobodneObrotyWygaszanie(0.75f);
        }
    };
    auto form = MakeForm<TResourceSetsProperties>();
    EXPECT_TRUE(form->ObslugaMyszy());
    EXPECT_FALSE(form->NieruchomyPokoj());
    EXPECT_EQ(form->NieruchomyPokoj_Kolor(), 0xFF0000u);
    EXPECT_TRUE(form->Teksturowanie());
    EXPECT_TRUE(form->SwobodneObroty());
    EXPECT_EQ(form->SwobodneObrotyWygaszanie(), 0.3f);
}

// The values again differ from the defaults, so a writer that stored nothing would be caught.
TEST_F(Construction, StoreOnlyPropertiesRoundTripWithoutDrawing) {
    auto form = MakeForm<TProbeForm>();
    form->SetObslugaMyszy(false);
    form->SetNieruchomyPokoj(true);
    form->SetNieruchomyPokoj_Kolor(0x123456);
    form->SetTeksturowanie(false);
    form->SetSwobodneObroty(false);
    form->SetSwobodneObrotyWygaszanie(0.75f);
    EXPECT_FALSE(form->ObslugaMyszy());
    EXPECT_TRUE(form->NieruchomyPokoj());
    EXPECT_EQ(form->NieruchomyPokoj_Kolor(), 0x123456u);
    EXPECT_FALSE(form->Teksturowanie());
    EXPECT_FALSE(form->SwobodneObroty());
    EXPECT_EQ(form->SwobodneObrotyWygaszanie(), 0.75f);
    EXPECT_EQ(form->Frames, 0);
}

TEST_F(Construction, DrawingWritersDrawOneFrameEvenWithoutAChange) {
    auto form = MakeForm<TProbeForm>();
    // 0 is already the background colour after construction, so this write changes nothing and
    // must still draw. SetMgla(false) below repeats the check for fog, which starts switched off.
    form->SetKolorTla(0);
    EXPECT_EQ(form->Frames, 1);
    form->SetKolorTla(0x00C08040);
    EXPECT_EQ(form->KolorTla(), 0x00C08040u);
    EXPECT_EQ(form->Frames, 2);
    form->SetMgla(false);
    EXPECT_EQ(form->Frames, 3);
    form->SetMgla(true);
    EXPECT_TRUE(form->Mgla());
    // Asks OpenGL itself, so a writer that only remembered the flag would fail.
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    EXPECT_EQ(form->Frames, 4);
}

// The fog is switched behind the form's back; a copy kept in a field would give the old answer.
TEST_F(Construction, FogIsTheContextsOwnState) {
    auto form = MakeForm<TProbeForm>();
    glEnable(GL_FOG);
    EXPECT_TRUE(form->Mgla());
    glDisable(GL_FOG);
    EXPECT_FALSE(form->GetMgla());
}

TEST_F(Construction, AmbientIsClampedAndEachWriteSetsUpAndDraws) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN fails every ordered comparison, so the result depends on how the clamp is written; it
    // has to end at 0. A stored NaN would fail the check below, as NaN does not equal itself.
    const std::pair<float, float> cases[] = {{-0.25f, 0.0f}, {1.5f, 1.0f}, {nan, 0.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}};
    auto form = MakeForm<TProbeForm>();
    for (const auto& [written, stored] : cases) {
        form->Frames = 0;
        // Drops the entries logged by construction or the previous write, so that the count of
        // exactly one set-up belongs to this write.
        form->Log.clear();
        form->SetNatezenieSwiatlaOtoczenia(written);
        EXPECT_EQ(form->NatezenieSwiatlaOtoczenia(), stored) << written;
        EXPECT_EQ(form->Frames, 1) << written;
        EXPECT_EQ(std::count(form->Log.begin(), form->Log.end(), "SetupLighting"), 1) << written;
        EXPECT_EQ(GetFloat4(GL_LIGHT_MODEL_AMBIENT)[0], stored) << written;
    }
    // Without FShowInfo the caption stays as it was.
    EXPECT_EQ(form->Caption().rfind("Kalvo, OpenGL ", 0), 0u);
}

TEST_F(Construction, AmbientCaptionTruncatesTheStoredPercentage) {
    // 0.7f is really about 0.69999999, so 100 times it is just under 70 and truncates to 69;
    // likewise 0.51f gives 50. Multiplying in float would round to 70 and 51 first. 2 and -1 show
    // 100 and 0 because the percentage comes from the clamped value.
    const std::pair<float, const char*> cases[] = {
        {0.5f, "50"}, {0.7f, "69"}, {0.51f, "50"}, {2.0f, "100"}, {-1.0f, "0"},
    };
    auto form = MakeForm<TProbeForm>();
    form->FShowInfo = true;
    for (const auto& [written, percent] : cases) {
        form->SetNatezenieSwiatlaOtoczenia(written);
        EXPECT_EQ(form->Caption(), std::string("Natezenie oswietlenia otoczenia: ") + percent + "%") << written;
    }
}

// In C++ a virtual call made by a base class constructor does not reach the derived override, and
// the initialiser of SawDerivedHook would run after it. The flag can be true only if the set-up
// runs once the whole object exists.
TEST_F(Construction, HooksReachTheDerivedFormDuringConstruction) {
    // The lights hook of a form derived twice already runs inside TKalvo's construction.
    class TDerivedProbe : public TProbeForm {
    public:
        void SetupLights() override {
            TProbeForm::SetupLights();
            SawDerivedHook = true;
        }
        bool SawDerivedHook = false;
    };
    auto form = MakeForm<TDerivedProbe>();
    EXPECT_TRUE(form->SawDerivedHook);
}

// The destructor's quit message ends the loop that is running, with exit code 0; one posted
// while no loop runs is read by none, so a loop started later (a modal box's) runs on.
TEST_F(Construction, DestructionEndsARunningLoopOnlyAndWithCodeZero) {
    // Differs from 0, the code of the destructor's quit, so the exit code tells which of the two
    // ended a loop.
    constexpr int kOwnExit = 7;
    constexpr int kLoopMs = 300;
    {
        auto early = MakeForm<TProbeForm>();
        // Destroyed before any loop runs; a quit message left waiting would end the modal loop
        // below before its timer gives 7.
        early.reset();
        QEventLoop modal;
        QTimer::singleShot(kLoopMs, &modal, [&] { modal.exit(kOwnExit); });
        EXPECT_EQ(modal.exec(), kOwnExit) << "a loop started after a form was destroyed";
    }
    {
        auto form = MakeForm<TProbeForm>();
        QObject guard;  // takes its timers along once the loop has ended
        // A zero timer fires only once the loop is processing events, so the form is destroyed
        // from inside the running loop.
        QTimer::singleShot(0, &guard, [&] { form.reset(); });
        // The fallback: if the destruction did not end the loop, this stops it with 7 and the test
        // fails instead of hanging.
        QTimer::singleShot(kLoopMs, &guard, [] { QCoreApplication::exit(kOwnExit); });
        EXPECT_EQ(QCoreApplication::exec(), 0) << "destroyed while the loop ran";
    }
}
