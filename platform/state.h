// Shared inside platform/ only: the platform's one state, reset whole when the runtime starts
// and when it stops, the report of errors kept in it, and the few things that outlive the resets
// (gProcess). Free of Qt, so that the parts without a window system share it too; the Qt side's
// state is gQt (internal.h).
#pragma once

#include <cerrno>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform_testing.h"
#include "win32.h"

class QApplication;
class TForm;

// Shows a dialog in the window system's modal box; Owner is the form's window or null.
using TShowBox = int (*)(const PlatformTesting::DialogRecord& Box, HWND Owner);

// A message box's buttons by its flags, in their order (the first is the default), and the
// button that Esc and the close box give.
std::vector<int> BoxButtons(UINT Flags);
int BoxEscapeButton(UINT Flags);
// The icon bits of the flags: MB_ICONERROR ... MB_ICONINFORMATION, or 0 for none.
UINT BoxIcon(UINT Flags);

// Where an error escaped: the entry sequence, a window message (by its number), a timer's
// tick, or another of the event loop's events.
struct TErrorPlace {
    enum class Kind { Entry, Message, Timer, Event };
    Kind What = Kind::Event;
    UINT Msg = 0;  // for a window message
};

// How often errors of one group (place and class) came, the count last written to stderr,
// and the latest message.
struct TErrorTally {
    unsigned long Count = 0;
    unsigned long Written = 0;
    std::string Latest;
};

struct TPlatformState {
    // --- application ---
    QApplication* QtApplication = nullptr;
    // Qt's command line, which must outlive the QApplication: the program's name only.
    int Argc = 1;
    char* Argv[2] = {program_invocation_short_name, nullptr};
    bool Terminated = false;
    // Event handlers of the program's code running now, each inside the one before (a modal
    // box's loop lets another run), and where the innermost one runs.
    int HandlersRunning = 0;
    TErrorPlace HandlerPlace;
    // Forms that Release gave up, destroyed once no handler runs; whether the request to do so
    // waits in the event queue.
    std::vector<TForm*> Released;
    bool ReleasePosted = false;

    // --- GL context binding ---
    // The pair that the last successful wglMakeCurrent bound; it stays current until released.
    HDC BoundDC = nullptr;
    HGLRC BoundContext = nullptr;
    // Whether each failure is injected, by PlatformTesting::Failure.
    bool Failures[static_cast<int>(PlatformTesting::Failure::Count)] = {};
    int MaxViewport[2] = {0, 0};  // GL_MAX_VIEWPORT_DIMS; 0 until asked

    // --- dialogs ---
    std::vector<PlatformTesting::DialogRecord>* DialogSink = nullptr;
    TShowBox ShowBox = nullptr;  // set while the runtime runs
    std::function<void(const PlatformTesting::DialogRecord&)> RealDialogHandler;
    int BoxesOpen = 0;           // real boxes open now, each in the loop of the one before
    int SinkAnswer = 0;          // PlatformTesting::AnswerDialogs
    // The errors reported since the runtime started or dialogs were last captured, by group:
    // the place (kind and message number) and the class. The first error of each group, by
    // class and message: a later group that starts with one of them gets no box either.
    std::map<std::tuple<int, UINT, std::string>, TErrorTally> Errors;
    std::set<std::pair<std::string, std::string>> FirstErrors;
};

extern TPlatformState gPlatform;

// The one report of an error (an exception of that class with that message, escaped there):
// for its group's first a line on stderr and the error box, for a later one a count
// (core_dialogs.cpp).
void ReportError(const TErrorPlace& Place, const std::type_info& Class, const std::string& Message);
// Where an error that the program's code reports now escaped: the innermost handler running,
// or else the entry sequence.
TErrorPlace CurrentErrorPlace();
// Writes the counts that stderr has not had yet and forgets all errors.
void EndErrorTally();
// Keeps the process's command line for ParamCount and ParamStr; the entry calls it once.
void SetCommandLine(int Argc, char** Argv);

// What must outlive the runtime's resets: kept for the whole process, each for its reason.
struct TProcessState {
    // argv as the entry got it, the program's name first: kept before the runtime starts.
    std::vector<std::string> Params;
    // The X display probe's answer for the DISPLAY it probed: the entry's check, before the
    // runtime starts, and GLUT's start-up, after, share one probe.
    bool XProbed = false;
    std::string XProbedName;
    bool XOpens = false;
    // freeglut ends the process on a second glutInit.
    bool GlutInitialised = false;
};

extern TProcessState gProcess;
// Two more on the Qt side (qt_application.cpp), outside gQt for the same reason: Qt's start-up
// messages, held from before the runtime starts until the first window exists; and the
// application object that StopRuntime keeps to the end on Wayland, which must outlive the stop.
