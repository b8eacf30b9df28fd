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
    } catch (const Exception& E) {
        Application->ShowException(E);
    } catch (...) {
        // Anything else is reported as an Exception with no message.
        try {
            throw Exception("");
        } catch (const Exception& E) {
            Application->ShowException(E);
        }
    }
    return 0;
}
