// GLUT's start-up for programs that draw its solid shapes: once, with no command line, with an
// error instead of GLUT ending the process when no X display can be opened, and GLUT's own
// errors shown in the error box.
#include <GL/freeglut.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "forms.h"
#include "state.h"
#include "display_probe.h"

namespace {

// freeglut's fatal errors, its own X connection refused among them (the display opened when it
// was probed, but the server may take no more clients by now): the error box with GLUT's text,
// then the end of the process with exit code 0. It must not return, since glutInit would go on
// without a display.
[[noreturn]] void GlutFailed(const char* Format, va_list Arguments) {
    char text[512];
    std::vsnprintf(text, sizeof text, Format, Arguments);
    ReportError(CurrentErrorPlace(), typeid(Exception), std::string("Błąd GLUT: ") + text);
    std::fflush(nullptr);
    _exit(0);
}

}  // namespace

void InitGlut() {
    if (gProcess.GlutInitialised) return;
    // GLUT needs an X server (XWayland on a Wayland session) and exits when it has none.
    if (!XDisplayOpens())
        throw Exception("Nie można połączyć się z serwerem X, którego wymaga GLUT (sprawdź zmienną DISPLAY)");
    int argc = 1;
    char* argv[] = {program_invocation_short_name, nullptr};
    glutInitErrorFunc(GlutFailed);
    glutInit(&argc, argv);
    gProcess.GlutInitialised = true;
}
