// Whether the window systems open: kept apart because Xlib's names clash with the platform's.
#pragma once

#include <string>

// Whether the X display that DISPLAY names opens. A display is opened once: the answer is
// kept for the same DISPLAY, so the entry's check and GLUT's start-up share one probe.
bool XDisplayOpens();
// The compositor's socket that WAYLAND_DISPLAY (or its default, "wayland-0") names, relative
// to XDG_RUNTIME_DIR; "" when it names none (empty, or relative with no XDG_RUNTIME_DIR).
std::string WaylandSocketPath();
// Whether a Wayland compositor accepts a connection at that socket.
bool WaylandDisplayOpens();
