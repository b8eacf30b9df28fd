// Whether the window systems open: kept apart because Xlib's names clash with the platform's.
#pragma once

// Whether the X display that DISPLAY names opens. A display is opened once: the answer is
// kept for the same DISPLAY, so the entry's check and GLUT's start-up share one probe.
bool XDisplayOpens();
// Whether a Wayland compositor accepts a connection where WAYLAND_DISPLAY (or its default,
// "wayland-0" in XDG_RUNTIME_DIR) says.
bool WaylandDisplayOpens();
