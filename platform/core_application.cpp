// The application object without a window system: its life, the main form, and the one report
// of exceptions that escape the program's code. The event loop is in qt_application.cpp.
#include "platform.h"
#include "state.h"

TApplication* Application = nullptr;

TApplication::TApplication() = default;

// The forms the application owns are destroyed here, at shutdown, while the application is
// whole: their destruction asks it for its main form.
TApplication::~TApplication() { DestroyComponents(); }

void TApplication::Initialize() { gPlatform.Terminated = false; }

void TApplication::HandleException(TExceptionSource Source) {
    try {
        throw;
    } catch (const Exception& E) {
        ShowException(E);
    } catch (const std::exception& E) {
        ShowException(Exception(Source == TExceptionSource::Handler ? E.what() : ""));
    } catch (...) {
        ShowException(Exception(""));
    }
}
