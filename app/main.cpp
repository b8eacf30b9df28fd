// The demo program's entry: the teapot form as the main form.
#include "Program.h"
#include "Unit1.h"

int WinMain() { return RunProgram(Form1); }
