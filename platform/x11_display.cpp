// Opens and closes the default X display to see whether there is one.
#include "x11_display.h"

#include <X11/Xlib.h>

bool XDisplayOpens() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}
