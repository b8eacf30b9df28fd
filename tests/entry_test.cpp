// The entry sequence: errors escaping form creation go to one error box and the exit code
// stays 0; the close box ends the loop after the close handler ran.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>
#include <cstdlib>

#include "TestSupport.h"
#include "Unit1.h"

using PlatformTesting::DialogRecord;

// Runs whole programs through RunProgram, with forms whose creation fails and one that opens and
// is closed, and checks the exit code, the form pointer, the windows and the recorded dialogs. The
// fixture lends its Dialogs vector to CaptureDialogs for one test at a time and withdraws it in
// TearDown, before the vector is destroyed. The tests share one process and its Application, so
// their order matters: the middle test expects MainForm() to be null, which would no longer hold
// after the last one.
class EntrySequence : public testing::Test {
protected:
    void SetUp() override { PlatformTesting::CaptureDialogs(&Dialogs); }
    void TearDown() override { PlatformTesting::CaptureDialogs(nullptr); }
    static bool AnyWindowShown() {
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->isVisible()) return true;
        return false;
    }
    std::vector<DialogRecord> Dialogs;
};

class TEntryForm1 : public TForm1 {
public:
    using TForm1::FTextures;
};

// First in this program, before GLUT has been started by anyone.
TEST_F(EntrySequence, WithoutAnXDisplayGlutIsNotStartedAndTheErrorBoxSaysSo) {
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned.
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", ":999999", 1);  // no such server
    TEntryForm1* form = nullptr;
    EXPECT_EQ(RunProgram(form), 0);
    setenv("DISPLAY", display.c_str(), 1);
    // ASSERT, not EXPECT: with an empty vector the Dialogs[0] below would be out of range.
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].What, DialogRecord::Kind::Error);
    EXPECT_NE(Dialogs[0].Text.find("GLUT"), std::string::npos) << Dialogs[0].Text;
    EXPECT_EQ(form, nullptr);
    EXPECT_FALSE(AnyWindowShown());
}

template <class TThrown>
class TFailingForm : public TProbeForm {
public:
    void Create(TComponent* Owner) override {
        // The base steps finish before the throw, so a form that is already set up has to be given
        // up.
        TProbeForm::Create(Owner);
        throw TThrown();
    }
};

struct NotAnException {};
struct FailingSetUp : Exception {
    FailingSetUp() : Exception("Nieudane tworzenie formy") {}
};

TEST_F(EntrySequence, AnythingThrownByFormCreationGivesOneErrorBoxAndExitCodeZero) {
    TFailingForm<NotAnException>* plain = nullptr;
    EXPECT_EQ(RunProgram(plain), 0);
    TFailingForm<FailingSetUp>* derived = nullptr;
    EXPECT_EQ(RunProgram(derived), 0);
    ASSERT_EQ(Dialogs.size(), 2u);
    EXPECT_EQ(Dialogs[0].What, DialogRecord::Kind::Error);
    EXPECT_EQ(Dialogs[0].Text, "") << "a foreign object becomes an Exception without a message";
    EXPECT_EQ(Dialogs[1].What, DialogRecord::Kind::Error);
    EXPECT_EQ(Dialogs[1].Text, "Nieudane tworzenie formy");
    EXPECT_EQ(plain, nullptr);
    EXPECT_EQ(derived, nullptr);
    EXPECT_FALSE(AnyWindowShown());
    EXPECT_EQ(Application->MainForm(), nullptr);
}

// A main form that releases itself, from its key handler or in its construction, ends the
// program as Close does and is destroyed: the next program's first form is the main one.
class TReleasedMain : public TProbeForm {
public:
    void Create(TComponent* Owner) override {
        TProbeForm::Create(Owner);
        if (InConstruction) Release();
        OnKeyDown = [this](TObject*, WORD&, TShiftState) { Release(); };
    }
    ~TReleasedMain() override { ++Destroyed; }
    static inline bool InConstruction = false;
    static inline int Destroyed = 0;
};

TEST_F(EntrySequence, AMainFormsReleaseEndsTheProgramAndDestroysIt) {
    for (const bool inConstruction : {false, true}) {
        SCOPED_TRACE(inConstruction ? "in its construction" : "from its key handler");
        TReleasedMain::InConstruction = inConstruction;
        TReleasedMain::Destroyed = 0;
        TReleasedMain* form = nullptr;
        QObject guard;  // takes its timers along once the loop has ended
        bool endedByItself = true;
        QTimer::singleShot(300, &guard, [&] {
            if (TReleasedMain::Destroyed) return;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0, 0);
            QCoreApplication::sendEvent(WindowOf(*form), &press);
        });
        QTimer::singleShot(3000, &guard, [&] {
            endedByItself = false;
            Application->Terminate();
        });
        EXPECT_EQ(RunProgram(form), 0);
        EXPECT_TRUE(endedByItself);
        EXPECT_EQ(TReleasedMain::Destroyed, 1);
        EXPECT_EQ(Application->MainForm(), nullptr);
        EXPECT_FALSE(AnyWindowShown());
        Application->Initialize();
    }
    EXPECT_TRUE(Dialogs.empty());
}

// Last in this program: the teapot form becomes the application's main form.
TEST_F(EntrySequence, CloseBoxEndsTheLoopAfterTheCloseHandler) {
    TEntryForm1* form = nullptr;
    GLuint texture = 0;
    bool textureBeforeClose = false;
    // Queued before RunProgram but run by its loop, when form has been filled in; the captured
    // locals outlive that loop.
    QTimer::singleShot(300, [&] {
        texture = form->FTextures[0];
        // Without this reading, a texture that never existed would also pass the glIsTexture check
        // at the end.
        textureBeforeClose = glIsTexture(texture);
        QCloseEvent close;
        QCoreApplication::sendEvent(WindowOf(*form), &close);
    });
    EXPECT_EQ(RunProgram(form), 0);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(Application->MainForm(), form);
    EXPECT_TRUE(textureBeforeClose);
    EXPECT_FALSE(glIsTexture(texture)) << "the close handler deletes the texture";
    EXPECT_FALSE(form->Visible());
    EXPECT_TRUE(Dialogs.empty());
}
