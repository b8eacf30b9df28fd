// The application object on QApplication: start-up and shutdown of the runtime, the event
// loop, termination, and the error box for exceptions that escape event handlers.
#include <QApplication>
#include <cerrno>
#include <clocale>
#include <cstdlib>

#include "internal.h"

TApplication* Application = nullptr;
TScreen* Screen = nullptr;

namespace {

// Catches what escapes an event handler, shows it in the error box and lets the loop go on.
class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* Receiver, QEvent* Event) override {
        bool handled = true;
        GuardedCall([&] { handled = QApplication::notify(Receiver, Event); });
        return handled;
    }
};

int gArgc = 1;
char* gArgv[] = {program_invocation_short_name, nullptr};
GuardedApplication* gQtApplication = nullptr;
TScreen gScreen;
bool gTerminated = false;

}  // namespace

void GuardedCall(const std::function<void()>& Call) {
    try {
        Call();
    } catch (const Exception& e) {
        Application->ShowException(e);
    } catch (const std::exception& e) {
        Application->ShowException(Exception(e.what()));
    } catch (...) {
        Application->ShowException(Exception(""));
    }
}

TApplication::TApplication() = default;

// The forms the application owns are destroyed here, at shutdown.
TApplication::~TApplication() = default;

void TApplication::Initialize() { gTerminated = false; }

void TApplication::Run() {
    if (FMainForm) FMainForm->Show();
    if (!gTerminated) QApplication::exec();
}

void TApplication::Terminate() {
    gTerminated = true;
    QCoreApplication::quit();
}

void TApplication::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void PostQuitMessage(int ExitCode) { QCoreApplication::exit(ExitCode); }

void StartRuntime() {
    gQtApplication = new GuardedApplication(gArgc, gArgv);
    // No window closing may end the program behind the form's back (an error box is a window).
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // QApplication took the user's locale for everything; numbers stay in the C locale.
    std::setlocale(LC_NUMERIC, "C");
    Application = new TApplication();
    Screen = &gScreen;
}

void StopRuntime() {
    delete Application;
    Application = nullptr;
    Screen = nullptr;
    delete gQtApplication;
    gQtApplication = nullptr;
}
