// GLUT's start-up for programs that draw its solid shapes: once, with no command line, and
// with an error instead of GLUT ending the process when no X display can be opened.
#include <GL/freeglut.h>

#include <cerrno>

#include "forms.h"
#include "x11_display.h"

void InitGlut() {
    // Per process, not in the platform's state: freeglut ends the process on a second glutInit.
    static bool initialised = false;
    if (initialised) return;
    // GLUT needs an X server (XWayland on a Wayland session) and exits when it has none.
    if (!XDisplayOpens())
        throw Exception("Nie można połączyć się z serwerem X, którego wymaga GLUT (sprawdź zmienną DISPLAY)");
    int argc = 1;
    char* argv[] = {program_invocation_short_name, nullptr};
    glutInit(&argc, argv);
    initialised = true;
}
