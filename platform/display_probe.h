// Shared inside platform/ only, free of Qt: whether the X display and the Wayland compositor
// accept a connection, probed before Qt starts. Not which one Qt then uses (StartRuntime).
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
