// Shared inside platform/ only: the platform's one state, reset whole when the runtime starts
// and when it stops. Free of Qt, so that the parts without a window system share it too.
#pragma once

#include <cerrno>
#include <vector>

#include "platform_testing.h"
#include "win32.h"

class QApplication;

// Shows a dialog in the window system's modal box; Owner is the form's window or null.
using TShowBox = int (*)(const PlatformTesting::DialogRecord& Box, HWND Owner);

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
};

extern TPlatformState gPlatform;

// Keeps the process's command line for ParamCount and ParamStr; the entry calls it once. Not in
// the state above: the runtime's start would reset it.
void SetCommandLine(int Argc, char** Argv);
