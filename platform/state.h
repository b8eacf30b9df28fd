// Shared inside platform/ only: the platform's one state, reset whole when the runtime starts
// and when it stops, and the report of errors kept in it. Free of Qt, so that the parts without
// a window system share it too.
#pragma once

#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform_testing.h"
#include "win32.h"

class QApplication;

// Shows a dialog in the window system's modal box; Owner is the form's window or null.
using TShowBox = int (*)(const PlatformTesting::DialogRecord& Box, HWND Owner);

// A message box's buttons by its flags, in their order (the first is the default), and the
// button that Esc and the close box give.
std::vector<int> BoxButtons(UINT Flags);
int BoxEscapeButton(UINT Flags);
// The icon bits of the flags: MB_ICONERROR ... MB_ICONINFORMATION, or 0 for none.
UINT BoxIcon(UINT Flags);

// How often errors of one class and message came, and the count last written to stderr.
struct TErrorTally {
    unsigned long Count = 0;
    unsigned long Written = 0;
};

struct TPlatformState {
    // --- application ---
    QApplication* QtApplication = nullptr;
    // Qt's command line, which must outlive the QApplication: the program's name only.
    int Argc = 1;
    char* Argv[2] = {program_invocation_short_name, nullptr};
    bool Terminated = false;

    // --- GL context binding ---
    // The pair that the last successful wglMakeCurrent bound; it stays current until released.
    HDC BoundDC = nullptr;
    HGLRC BoundContext = nullptr;
    bool Failures[3] = {false, false, false};  // by PlatformTesting::Failure

    // --- dialogs ---
    std::vector<PlatformTesting::DialogRecord>* DialogSink = nullptr;
    TShowBox ShowBox = nullptr;  // set while the runtime runs
    std::function<void(const PlatformTesting::DialogRecord&)> RealDialogHandler;
    int BoxesOpen = 0;           // real boxes open now, each in the loop of the one before
    int SinkAnswer = 0;          // PlatformTesting::AnswerDialogs
    // The errors reported since the runtime started or dialogs were last captured, by class
    // and message.
    std::map<std::pair<std::string, std::string>, TErrorTally> Errors;
};

extern TPlatformState gPlatform;

// The one report of an error (an exception of that class with that message): the error box,
// or a line on stderr for a repeat or while a box is open (core_dialogs.cpp).
void ReportError(const std::type_info& Class, const std::string& Message);
// Writes the counts of repeats that stderr has not had yet and forgets all errors.
void EndErrorTally();
// Keeps the process's command line for ParamCount and ParamStr; the entry calls it once. Not in
// the state above: the runtime's start would reset it.
void SetCommandLine(int Argc, char** Argv);
