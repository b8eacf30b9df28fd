// The benchmark's probe, preloaded into the demo and the reference alike: it times the
// start-up calls that both make (by wrapping them) and every buffer swap, and writes one line
// per event to the file named by BENCH_PROBE. It changes nothing that it wraps. Only the process
// that loaded it first writes (and ends at its first frame): the first load names its process in
// BENCH_PROBE_PID, which its children (a D-Bus autolaunch, say) inherit. A launcher that execs
// the program (valgrind) keeps its process, and so hands the probe on.
//   LD_PRELOAD=build/bench/libbench_probe.so BENCH_PROBE=events.txt [BENCH_PROBE_EXIT=1] program
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <GL/gl.h>
#include <GL/glx.h>

namespace {

int gOut = -1;
pid_t gPid = 0;  // the process that loaded the probe first; every other one writes nothing
bool gShown = false;  // the first swap has happened: start-up is over
int gDepth = 0;       // phases inside phases (QApplication builds a QGuiApplication) count once

long long Now(clockid_t Clock) {
    timespec t;
    clock_gettime(Clock, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// One line: the event's name, monotonic time and process processor time, in nanoseconds.
void Write(const char* Kind, const char* Name) {
    if (gOut < 0 || getpid() != gPid) return;
    char line[160];
    const int n = std::snprintf(line, sizeof line, "%s %s %lld %lld\n", Kind, Name, Now(CLOCK_MONOTONIC),
                                Now(CLOCK_PROCESS_CPUTIME_ID));
    if (write(gOut, line, static_cast<size_t>(n)) < 0) gOut = -1;
}

__attribute__((constructor)) void Open() {
    const char* owner = std::getenv("BENCH_PROBE_PID");
    if (!owner) setenv("BENCH_PROBE_PID", std::to_string(getpid()).c_str(), 1);
    gPid = owner ? static_cast<pid_t>(std::atol(owner)) : getpid();
    const char* path = std::getenv("BENCH_PROBE");
    if (path && *path && gPid == getpid()) gOut = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    Write("mark", "loaded");
}

template <class F>
F Next(const char* Symbol) {
    void* f = dlsym(RTLD_NEXT, Symbol);
    if (!f) {
        std::fprintf(stderr, "probe: %s not found\n", Symbol);
        std::abort();
    }
    return reinterpret_cast<F>(f);
}

// Times one wrapped call during start-up as the phase Name.
template <class Call>
auto Phase(const char* Name, Call&& C) {
    const bool outer = !gShown && gDepth++ == 0;
    if (outer) Write("begin", Name);
    struct Leave {
        bool Outer;
        const char* Name;
        ~Leave() {
            --gDepth;
            if (Outer) Write("end", Name);
        }
    } leave{outer, Name};
    return C();
}

using MainFunction = int (*)(int, char**, char**);
MainFunction gMain = nullptr;

int TimedMain(int Argc, char** Argv, char** Env) {
    Write("mark", "main");
    return gMain(Argc, Argv, Env);
}

}  // namespace

// --- wrapped calls ---

extern "C" int __libc_start_main(MainFunction Main, int Argc, char** Argv, void (*Init)(), void (*Fini)(),
                                 void (*RtldFini)(), void* StackEnd) {
    using Start = int (*)(MainFunction, int, char**, void (*)(), void (*)(), void (*)(), void*);
    gMain = Main;
    return Next<Start>("__libc_start_main")(TimedMain, Argc, Argv, Init, Fini, RtldFini, StackEnd);
}

extern "C" Display* XOpenDisplay(const char* Name) {
    static auto next = Next<Display* (*)(const char*)>("XOpenDisplay");
    return Phase("XOpenDisplay", [&] { return next(Name); });
}

// The display probe's bare connection; Xlib's own connections make theirs inside XOpenDisplay.
extern "C" void* xcb_connect(const char* Name, int* ScreenNumber) {
    static auto next = Next<void* (*)(const char*, int*)>("xcb_connect");
    return Phase("XOpenDisplay", [&] { return next(Name, ScreenNumber); });
}

extern "C" void glutInit(int* Argc, char** Argv) {
    static auto next = Next<void (*)(int*, char**)>("glutInit");
    Phase("glutInit", [&] { next(Argc, Argv); });
}

// Qt's constructors and members by their mangled names: the demo's QApplication and the
// reference's QGuiApplication (complete and base-object constructors), window and context.
#define PROBE_MEMBER(Result, Symbol, Name, Params, Args)                                     \
    extern "C" Result Symbol Params {                                                         \
        static auto next = Next<Result(*) Params>(#Symbol);                                  \
        return Phase(Name, [&] { return next Args; });                                        \
    }
PROBE_MEMBER(void, _ZN12QApplicationC1ERiPPci, "QApplication", (void* self, int& argc, char** argv, int flags),
             (self, argc, argv, flags))
PROBE_MEMBER(void, _ZN12QApplicationC2ERiPPci, "QApplication", (void* self, int& argc, char** argv, int flags),
             (self, argc, argv, flags))
PROBE_MEMBER(void, _ZN15QGuiApplicationC1ERiPPci, "QGuiApplication",
             (void* self, int& argc, char** argv, int flags), (self, argc, argv, flags))
PROBE_MEMBER(void, _ZN15QGuiApplicationC2ERiPPci, "QGuiApplication",
             (void* self, int& argc, char** argv, int flags), (self, argc, argv, flags))
PROBE_MEMBER(void, _ZN7QWindow6createEv, "window", (void* self), (self))
PROBE_MEMBER(bool, _ZN14QOpenGLContext6createEv, "context", (void* self), (self))
PROBE_MEMBER(bool, _ZN14QOpenGLContext11makeCurrentEP8QSurface, "makeCurrent", (void* self, void* surface),
             (self, surface))
#undef PROBE_MEMBER

// Frames before the first swap are drawn while the window is hidden: clear to flush.
extern "C" void glClear(GLbitfield Buffers) {
    static auto next = Next<void (*)(GLbitfield)>("glClear");
    if (!gShown && gDepth == 0) Write("begin", "frame");
    next(Buffers);
}

extern "C" void glFlush() {
    static auto next = Next<void (*)()>("glFlush");
    next();
    if (!gShown && gDepth == 0) Write("end", "frame");
}

// The texture is read between its name's creation and its upload.
extern "C" void glGenTextures(GLsizei Count, GLuint* Names) {
    static auto next = Next<void (*)(GLsizei, GLuint*)>("glGenTextures");
    next(Count, Names);
    if (!gShown) Write("mark", "textureName");
}

extern "C" GLint gluBuild2DMipmaps(GLenum Target, GLint Components, GLint Width, GLint Height, GLenum Format,
                                   GLenum Type, const void* Data) {
    static auto next = Next<GLint (*)(GLenum, GLint, GLint, GLint, GLenum, GLenum, const void*)>("gluBuild2DMipmaps");
    return Phase("gluBuild2DMipmaps", [&] { return next(Target, Components, Width, Height, Format, Type, Data); });
}

extern "C" void glXSwapBuffers(Display* Dpy, GLXDrawable Surface) {
    static auto next = Next<void (*)(Display*, GLXDrawable)>("glXSwapBuffers");
    if (!gShown) {
        gShown = true;
        // The renderer's name, once, while the context is current.
        const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        if (renderer && gOut >= 0) dprintf(gOut, "renderer %s\n", renderer);
    }
    next(Dpy, Surface);
    Write("swap", "-");
    // For profiling the start-up alone: BENCH_PROBE_EXIT ends the process at its first frame.
    static const bool exitNow = std::getenv("BENCH_PROBE_EXIT") != nullptr && getpid() == gPid;
    if (exitNow) _exit(0);
}
