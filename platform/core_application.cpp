// TApplication's half without a window system: its life, Initialize, and the one report of
// exceptions that escape the program's code. The Qt half (Run, Terminate, SetDesktopFileName,
// SetIcon) is in qt_application.cpp.
#include <cxxabi.h>

#include <typeinfo>

#include "platform.h"
#include "state.h"

TApplication* Application = nullptr;

TApplication::TApplication() = default;

// The forms the application owns are destroyed here, at shutdown, while the application is
// whole: their destruction asks it for its main form. Then stderr gets the last counts of
// repeated errors.
TApplication::~TApplication() {
    DestroyComponents();
    EndErrorTally();
}

void TApplication::Initialize() { gPlatform.Terminated = false; }

TErrorPlace CurrentErrorPlace() {
    return gPlatform.HandlersRunning > 0 ? gPlatform.HandlerPlace : TErrorPlace{TErrorPlace::Kind::Entry, 0};
}

// The error's class is the thrown object's, whatever the message shown.
void TApplication::HandleException(TExceptionSource Source) {
    const std::type_info* thrown = abi::__cxa_current_exception_type();
    const std::type_info& kind = thrown ? *thrown : typeid(void);
    TErrorPlace place{TErrorPlace::Kind::Entry, 0};
    if (Source == TExceptionSource::Handler)
        place = gPlatform.HandlersRunning > 0 ? gPlatform.HandlerPlace : TErrorPlace{TErrorPlace::Kind::Event, 0};
    try {
        throw;
    } catch (const Exception& E) {
        ReportError(place, kind, E.Message());
    } catch (const std::exception& E) {
        ReportError(place, kind, Source == TExceptionSource::Handler ? E.what() : "");
    } catch (...) {
        ReportError(place, kind, "");
    }
}

void TApplication::ShowException(const Exception& E) { ReportError(CurrentErrorPlace(), typeid(E), E.Message()); }
