// The process's entry: answers --help (with the program's own usage, when it has one) and
// --version, creates the application object, runs the program's WinMain (reporting what escapes
// it), then destroys the application with its forms. Says so plainly, and ends with 1, when no
// window system opens or the one that Qt is asked for cannot start. Keeps the command line for
// ParamStr.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "KalvoVersion.h"
#include "environment.h"
#include "platform.h"
#include "startup.h"
#include "state.h"
#include "display_probe.h"

namespace {
// The window systems Qt tries, in its order: QT_QPA_PLATFORM's list; without it Wayland
// first on a Wayland session or with WAYLAND_DISPLAY set (even empty), then X.
std::string PlatformCandidates() {
    const std::string chosen = Variable("QT_QPA_PLATFORM");
    if (!chosen.empty()) return chosen;
    if (Variable("XDG_SESSION_TYPE") == "wayland" || std::getenv("WAYLAND_DISPLAY")) return "wayland;xcb";
    return "xcb";
}

// A platform that is neither X nor Wayland (offscreen, vnc, linuxfb, ...) is left to Qt.
bool PlatformOpens(const std::string& Name) {
    if (Name == "xcb") return XDisplayOpens();
    if (Name.rfind("wayland", 0) == 0) return WaylandDisplayOpens();
    return true;
}

// Qt aborts the process when none of its candidates opens: look before starting it.
bool WindowSystemAvailable() {
    std::istringstream candidates(PlatformCandidates());
    for (std::string entry; std::getline(candidates, entry, ';');) {
        const std::string name = entry.substr(0, entry.find(':'));  // "name:options"
        if (!name.empty() && PlatformOpens(name)) return true;
    }
    return false;
}

// The framework's usage line alone, or, for a program that describes its own arguments, a line
// that leaves room for them, the two options, and the program's text.
void PrintUsage(const char* Name) {
    const char* own = ProgramUsage ? ProgramUsage() : nullptr;
    if (!own) {
        std::printf("Usage: %s [--help | --version]\n", Name);
        return;
    }
    std::printf("Usage: %s [OPTION | ARGUMENT]...\n"
                "  --help     print this help and end\n"
                "  --version  print the version and end\n",
                Name);
    const size_t length = std::strlen(own);
    std::fputs(own, stdout);
    if (length > 0 && own[length - 1] != '\n') std::fputc('\n', stdout);
}

// What the check tried, for the line that says that no display opens: without QT_QPA_PLATFORM
// the two variables a user sets; with it, its value and where each X or Wayland entry looked.
std::string Tried() {
    const std::string chosen = Variable("QT_QPA_PLATFORM");
    if (chosen.empty()) return "DISPLAY or WAYLAND_DISPLAY";
    std::string places;
    std::istringstream candidates(chosen);
    for (std::string entry; std::getline(candidates, entry, ';');) {
        const std::string name = entry.substr(0, entry.find(':'));
        std::string place;
        if (name == "xcb") {
            const std::string display = Variable("DISPLAY");
            place = display.empty() ? "DISPLAY unset" : "X display " + display;
        } else if (name.rfind("wayland", 0) == 0) {
            const std::string socket = WaylandSocketPath();
            place = socket.empty() ? "no Wayland socket named" : "Wayland socket " + socket;
        }
        if (!place.empty()) places += (places.empty() ? "" : ", ") + place;
    }
    return "QT_QPA_PLATFORM=" + chosen + (places.empty() ? "" : ": " + places);
}

// --help and --version are answered on standard output, without a window; the first of them
// counts and every other argument is ignored. Returns whether one was answered.
bool AnswerOption(int Argc, char** Argv) {
    const char* name = program_invocation_short_name;
    for (int i = 1; i < Argc; ++i) {
        if (std::strcmp(Argv[i], "--help") == 0) {
            PrintUsage(name);
            return true;
        }
        if (std::strcmp(Argv[i], "--version") == 0) {
            std::printf("%s (Kalvo) %s\n", name, kKalvoVersion);
            return true;
        }
    }
    return false;
}

// The exit code of an answered option: 1, with the reason on stderr, when standard output
// could not take the answer (a full disk, a closed pipe).
int AnswerWritten() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program_invocation_short_name,
                 std::strerror(errno));
    return 1;
}
}  // namespace

int main(int Argc, char** Argv) {
    if (AnswerOption(Argc, Argv)) return AnswerWritten();
    // The program gets every argument; Qt gets only the program's name (state.h).
    SetCommandLine(Argc, Argv);
    if (!WindowSystemAvailable()) {
        SayNoDisplay(Tried().c_str());
        return kNoWindowSystem;
    }
    // Platforms other than X and Wayland are known only once Qt tries them.
    HoldStartupMessages();
    StartRuntime();
    if (!ScreenAvailable()) EndWithoutDisplay();  // linuxfb without a framebuffer
    int code = 0;
    try {
        code = WinMain();
    } catch (...) {
        // What a program's WinMain lets escape is shown as its entry sequence shows it.
        Application->HandleException(TExceptionSource::Entry);
    }
    StopRuntime();
    return code;
}
