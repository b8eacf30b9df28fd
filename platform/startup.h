// Shared inside platform/ only, free of Qt: what the process entry asks of the runtime around
// its start when the window system may not start at all.
#pragma once

// The exit code of a program that found no window system to open: no box could tell the user.
constexpr int kNoWindowSystem = 1;

// The program's one line on stderr when no window system opens, with what was asked for in
// parentheses: "teapot: no display can be opened (DISPLAY or WAYLAND_DISPLAY)".
void SayNoDisplay(const char* Asked);
// The same line for a window system that Qt started or tried and that cannot show a window;
// then the process ends with kNoWindowSystem at once.
[[noreturn]] void EndWithoutDisplay();
// From now until the first window exists, Qt's messages are held back (and passed on then): a
// fatal one, a window system that cannot start, calls EndWithoutDisplay where Qt would abort.
void HoldStartupMessages();
// Whether the window system that started has a screen to put a window on.
bool ScreenAvailable();
