// The program's entry sequence: initialise, create the main form, run the loop, report what
// escapes, and always end with 0.
#pragma once

#include "platform.h"

template <class TMainForm>
int RunProgram(TMainForm*& MainForm) {
    try {
        Application->Initialize();
        Application->CreateForm(MainForm);
        Application->Run();
    } catch (...) {
        // An Exception shows its message, anything else an empty one.
        Application->HandleException(TExceptionSource::Entry);
    }
    return 0;
}
