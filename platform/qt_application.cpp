// TApplication's Qt half (Run, Terminate, SetDesktopFileName, SetIcon; the rest is in
// core_application.cpp) and the runtime on QApplication: start-up and shutdown (Qt's messages
// held until the first window, the window system chosen once), the guard that reports
// exceptions escaping event handlers, and the released forms' destruction.
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPlatformSurfaceEvent>
#include <QThread>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "internal.h"
#include "startup.h"

TScreen* Screen = nullptr;
TQtState gQt;

namespace {

// --- start-up messages ---

// A message of Qt's as it came, kept until a window exists.
struct HeldMessage {
    QtMsgType Type;
    int Line;
    std::string File, Function, Category;
    QString Text;
};

// Held from before the runtime starts until the first window: outside gQt (state.h).
std::mutex gHeldLock;  // Qt may log from its other threads
std::vector<HeldMessage> gHeld;
QtMessageHandler gPassedOn = nullptr;  // the handler before ours, while ours holds

const char* OrNull(const std::string& Text) { return Text.empty() ? nullptr : Text.c_str(); }

void HoldMessage(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
    // Qt's fatal messages before the first window all say that its window system cannot start.
    if (Type == QtFatalMsg) EndWithoutDisplay();
    const std::lock_guard<std::mutex> lock(gHeldLock);
    gHeld.push_back({Type, Context.line, Context.file ? Context.file : "", Context.function ? Context.function : "",
                     Context.category ? Context.category : "", Text});
}

void PassOnStartupMessages() {
    if (!gPassedOn) return;
    qInstallMessageHandler(gPassedOn);
    std::vector<HeldMessage> held;
    {
        const std::lock_guard<std::mutex> lock(gHeldLock);
        held.swap(gHeld);
    }
    for (const HeldMessage& m : held)
        gPassedOn(m.Type, QMessageLogContext(OrNull(m.File), m.Line, OrNull(m.Function), OrNull(m.Category)), m.Text);
    gPassedOn = nullptr;
}

// --- the application object ---

// The event that asks for the released forms' destruction (PostReleases).
const QEvent::Type kReleaseRequest = static_cast<QEvent::Type>(QEvent::registerEventType());

// Catches what escapes an event handler, shows it in the error box and lets the loop go on.
class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* Receiver, QEvent* Event) override {
        if (Receiver == this && Event->type() == kReleaseRequest) {
            gPlatform.ReleasePosted = false;
            // In a modal box's loop, or inside a handler: whatever opened the box is still in
            // progress. The handler's end, or the box's, asks again.
            if (gPlatform.HandlersRunning == 0 && gPlatform.BoxesOpen == 0)
                GuardedCall({TErrorPlace::Kind::Event, 0}, DestroyReleasedForms);
            return true;
        }
        // The first window exists: Qt's messages go out as they come from here on.
        if (Event->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent*>(Event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated)
            PassOnStartupMessages();
        bool handled = true;
        GuardedCall({TErrorPlace::Kind::Event, 0}, [&] { handled = QApplication::notify(Receiver, Event); });
        return handled;
    }
};

QApplication* gKeptToTheEnd = nullptr;  // see StopRuntime; outlives it (state.h)

}  // namespace

void SayNoDisplay(const char* Asked) {
    std::fprintf(stderr, "%s: no display can be opened (%s)\n", program_invocation_short_name, Asked);
}

void EndWithoutDisplay() {
    const std::string chosen = qEnvironmentVariable("QT_QPA_PLATFORM").toStdString();
    SayNoDisplay(chosen.empty() ? "DISPLAY or WAYLAND_DISPLAY" : ("QT_QPA_PLATFORM=" + chosen).c_str());
    std::fflush(nullptr);
    _exit(kNoWindowSystem);
}

void HoldStartupMessages() { gPassedOn = qInstallMessageHandler(HoldMessage); }

bool ScreenAvailable() { return QGuiApplication::primaryScreen() != nullptr; }

namespace {
// Counts a handler as running, at its place, for as long as it and its error's report take.
class RunningHandler {
public:
    explicit RunningHandler(const TErrorPlace& Place) : FOuter(gPlatform.HandlerPlace) {
        ++gPlatform.HandlersRunning;
        gPlatform.HandlerPlace = Place;
    }
    ~RunningHandler() {
        gPlatform.HandlerPlace = FOuter;
        if (--gPlatform.HandlersRunning == 0) PostReleases();
    }
    RunningHandler(const RunningHandler&) = delete;
    RunningHandler& operator=(const RunningHandler&) = delete;

private:
    TErrorPlace FOuter;
};
}  // namespace

void GuardedCall(const TErrorPlace& Place, const std::function<void()>& Call) {
    const RunningHandler running(Place);
    try {
        Call();
    } catch (...) {
        Application->HandleException(TExceptionSource::Handler);
    }
}

void PostReleases() {
    if (gPlatform.Released.empty() || gPlatform.ReleasePosted || !gPlatform.QtApplication) return;
    gPlatform.ReleasePosted = true;
    QCoreApplication::postEvent(gPlatform.QtApplication, new QEvent(kReleaseRequest));
}

// A main form released in its construction, before it was the main form, ends the program now.
void DestroyReleasedForms() {
    while (!gPlatform.Released.empty()) {
        TForm* form = gPlatform.Released.back();
        gPlatform.Released.pop_back();
        if (Application && Application->MainForm() == form) Application->Terminate();
        delete form;
    }
}

// The forms released while the loop ran and not yet destroyed (a main form's Release ends the
// loop first) go with its end.
void TApplication::Run() {
    if (FMainForm) FMainForm->Show();
    if (!gPlatform.Terminated) QApplication::exec();
    if (gPlatform.HandlersRunning == 0) DestroyReleasedForms();
}

// Qt keeps an exit asked for while no loop runs and ends the next loop at once, a modal
// box's included: ask only while one runs (Run does not start one after Terminate).
static void ExitRunningLoops(int ExitCode) {
    if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(ExitCode);
}

void TApplication::Terminate() {
    gPlatform.Terminated = true;
    ExitRunningLoops(0);
}

void PostQuitMessage(int ExitCode) { ExitRunningLoops(ExitCode); }

void TApplication::SetDesktopFileName(const std::string& Name) {
    QGuiApplication::setDesktopFileName(QString::fromStdString(Name));
}

// Decoding the picture takes some 3 ms, which the start-up need not wait for: it is decoded on
// a thread of its own while the start-up goes on, and set when the first window is made.
void TApplication::SetIcon(const unsigned char* Png, std::size_t Size) {
    ApplyPendingIcon();
    if (Size == 0 || Size > static_cast<std::size_t>(INT_MAX)) return;
    const QByteArray png(reinterpret_cast<const char*>(Png), static_cast<int>(Size));
    gQt.PendingIcon = std::async(std::launch::async, [png] {
        QImage image;
        image.loadFromData(png, "PNG");
        return image;
    });
}

void ApplyPendingIcon() {
    if (!gQt.PendingIcon.valid()) return;
    const QImage image = gQt.PendingIcon.get();
    if (!image.isNull()) QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
}

namespace {
// What the window system that Qt started does, asked once: everything the layer does differently
// on Wayland follows from these.
TWindowSystem ChosenWindowSystem() {
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    TWindowSystem system;
    system.CompositorPlaces = wayland;
    system.BindsAfterFirstExpose = wayland;
    system.KeepsApplicationToTheEnd = wayland;
    system.RoundsFrameMargins = wayland;
    system.ExtentsConnection = XConnection();
    return system;
}
}  // namespace

void StartRuntime() {
    gPlatform = TPlatformState();
    gQt = TQtState();
    gPlatform.QtApplication = new GuardedApplication(gPlatform.Argc, gPlatform.Argv);
    gQt.System = ChosenWindowSystem();
    gPlatform.ShowBox = ShowQtBox;
    LoadQtTranslations();
    // No window closing may end the program behind the form's back (an error box is a window).
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // QApplication took the user's locale for everything; numbers stay in the C locale.
    std::setlocale(LC_NUMERIC, "C");
    Application = new TApplication();
    Screen = &gQt.Screen;
}

void StopRuntime() {
    PassOnStartupMessages();
    gQt.PendingIcon = {};  // waits for a decoding in progress: it reads the application's paths
    DestroyReleasedForms();
    delete Application;
    Application = nullptr;
    Screen = nullptr;
    // Qt 6.4's Wayland client may deadlock joining its event thread while the application
    // object is destroyed (seen after an error box): its event thread can wait in
    // wl_display_read_events for a read that no thread completes any more. The process ends
    // next, so on Wayland the object stays (reachable, not a leak) and the system closes the
    // connection.
    if (gQt.System.KeepsApplicationToTheEnd)
        gKeptToTheEnd = gPlatform.QtApplication;
    else
        delete gPlatform.QtApplication;
    gPlatform = TPlatformState();
    gQt = TQtState();
}
