// The demo program's entry: its desktop entry and icon, then the teapot form as the main form.
#include "TeapotDesktop.h"
#include "Unit1.h"

int WinMain() {
    Application->SetDesktopFileName(kDesktopFileName);
    Application->SetIcon(kIconPng, kIconPngSize);
    return RunProgram(Form1);
}
