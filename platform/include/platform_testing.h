// Test seams of the platform: dialogs recorded instead of shown, failures injected into the GL
// context binding, and the Qt window behind a form. No product header includes this one.
#pragma once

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
void CaptureDialogs(std::vector<DialogRecord>* Sink);

enum class Failure { PixelFormat, ContextCreation, Activation };
void InjectFailure(Failure What, bool Fail);

// The Qt window behind a window handle, for tests that send it real events.
QWindow* QtWindowOf(HWND Window);

}  // namespace PlatformTesting
