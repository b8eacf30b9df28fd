// The process's entry: creates the application object, runs the program's WinMain, then
// destroys the application with its forms. Says so plainly when no display can be opened.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform.h"
#include "x11_display.h"

namespace {
bool Set(const char* Name) {
    const char* value = std::getenv(Name);
    return value && *value;
}

// Qt aborts the process when its window system is missing: look before starting it.
bool DisplayAvailable() {
    if (Set("QT_QPA_PLATFORM") || Set("WAYLAND_DISPLAY")) return true;
    return Set("DISPLAY") && XDisplayOpens();
}
}  // namespace

int main() {
    if (!DisplayAvailable()) {
        std::fprintf(stderr, "%s: no display can be opened (DISPLAY or WAYLAND_DISPLAY)\n",
                     program_invocation_short_name);
        return 0;
    }
    StartRuntime();
    const int code = WinMain();
    StopRuntime();
    return code;
}
