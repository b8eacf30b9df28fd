// Test seams of the platform: dialogs recorded or handed to the test instead of shown, failures
// injected into the GL context binding, and the Qt window behind a form. No product header includes this one.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "win32.h"

class QWindow;

namespace PlatformTesting {

struct DialogRecord {
    enum class Kind { Message, Box, Error };
    Kind What;
    std::string Text;
    std::string Caption;
    UINT Flags;
};

// While a sink is set, dialogs are recorded there instead of shown. Null shows them again.
// Setting or clearing a sink also starts the errors' record afresh: no error counts as a
// repeat of one reported before.
void CaptureDialogs(std::vector<DialogRecord>* Sink);
// The button that every box recorded in the sink answers from now on (IDOK, IDCANCEL, IDYES,
// IDNO); 0, the default, answers with the box's first button, as Enter would. A button the box
// does not have answers as 0 does. Setting or clearing a sink sets it back to 0.
void AnswerDialogs(int Button);

// While set (and no sink is), a dialog that would open a real box while the runtime runs goes
// to the handler instead, which returns as the box's OK would: a test program that captures no
// dialogs fails at once with the box's text instead of waiting for a box that no one closes.
// Empty shows real boxes again; the runtime's start and stop clear it.
void OnRealDialog(std::function<void(const DialogRecord& Box)> Handler);

enum class Failure { PixelFormat, ContextCreation, Activation };
void InjectFailure(Failure What, bool Fail);

// The Qt window behind a window handle, for tests that send it real events.
QWindow* QtWindowOf(HWND Window);

}  // namespace PlatformTesting
