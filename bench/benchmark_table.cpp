// `make bench`: runs the demo and the bare reference program in alternating pairs inside an
// Xvfb of its own, on pinned cores, with the probe preloaded into both (for start-up also the
// reference drawing the demo's hidden frames), runs the texture benchmark, and prints one
// table with every figure beside its reference.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// --- settings ---

constexpr int kStartPairs = 30;  // start-up only: cheap, and enough to tell 5 % apart
constexpr int kRunPairs = 5;     // frames at every size
constexpr int kTextureRounds = 5;
constexpr int kLargeStartPairs = 6;  // start-up with an 8192 x 8192 texture: a second or two each
const int kJpegSides[] = {512, 1024, 4096, 8192};
const int kBmpSides[] = {512, 4096, 8192};
constexpr double kSpreadLimit = 0.10;  // a ratio's rounds may lie this far apart
const char* const kScreen = "3840x1200x24";  // two 1920 x 1080 windows side by side
constexpr int kColumn = 1920;                 // the reference's window stands right of the demo's
struct Size {
    int Width, Height;
};
const Size kDefaultSize = {696, 400};  // the demo's form resource at 96 pixels per inch
const Size kSizes[] = {{320, 240}, kDefaultSize, {1280, 960}, {1920, 1080}};
constexpr double kSettleSeconds = 1.0;
constexpr double kResumeSeconds = 0.5;  // a resumed program's first frames are not measured
constexpr double kFrameSeconds = 1.5;
constexpr double kIdleSeconds = 5.0;  // the minimised and stopped shares
// Steps 3, 5 and 8 of TForm1::Create are the drawing ones. The number goes to the reference as
// --hidden-frames, so it has to follow any change there for the same-work comparison to hold.
constexpr int kHiddenFrames = 3;       // the demo's construction steps draw three
constexpr double kTimeoutSeconds = 30.0;

// Every child started and not yet waited for, and the folder of the run: a failure ends and
// removes them all, so that no X server or program outlives the benchmark.
std::vector<pid_t> gChildren;
std::string gRuntime;

[[noreturn]] void Fail(const std::string& What) {
    std::fprintf(stderr, "benchmark_table: %s\n", What.c_str());
    for (const pid_t pid : gChildren) kill(pid, SIGKILL);
    for (const pid_t pid : gChildren) waitpid(pid, nullptr, 0);
    if (!gRuntime.empty()) std::filesystem::remove_all(gRuntime);
    std::exit(1);
}

// An interrupted run ends its children and removes its folder too (with its large files).
void EndChildrenAndExit(int) {
    for (const pid_t pid : gChildren) kill(pid, SIGKILL);
    std::error_code ignored;
    if (!gRuntime.empty()) std::filesystem::remove_all(gRuntime, ignored);
    _exit(1);
}

// Waits for a child to end; its status.
int Reap(pid_t Pid) {
    int status = 0;
    waitpid(Pid, &status, 0);
    gChildren.erase(std::remove(gChildren.begin(), gChildren.end(), Pid), gChildren.end());
    return status;
}

// Whether a child has ended (and is then reaped), without waiting.
bool Ended(pid_t Pid) {
    if (waitpid(Pid, nullptr, WNOHANG) != Pid) return false;
    gChildren.erase(std::remove(gChildren.begin(), gChildren.end(), Pid), gChildren.end());
    return true;
}

// CLOCK_MONOTONIC is shared by all processes and does not jump when the wall clock is set. Times
// taken here, in the forked child and by the probe are subtracted from each other, so all of them
// must come from this clock.
long long NowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

double Ms(long long Ns) { return static_cast<double>(Ns) / 1e6; }

void Sleep(double Seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(Seconds)); }

// Takes a copy, so the caller's values keep their order by round. An even count averages the
// middle two: {1, 2, 3, 10} gives 2.5. No values give 0.
double Median(std::vector<double> V) {
    if (V.empty()) return 0;
    std::sort(V.begin(), V.end());
    const size_t n = V.size();
    return n % 2 ? V[n / 2] : (V[n / 2 - 1] + V[n / 2]) / 2;
}

// A 95 % confidence interval of the median, from the order statistics alone (no assumption
// about the distribution); the whole range when there are too few values for one.
std::pair<double, double> MedianInterval(std::vector<double> V) {
    if (V.empty()) return {0, 0};
    std::sort(V.begin(), V.end());
    const double n = static_cast<double>(V.size());
    // k is how many values are cut off at each end. For 30 values (30 - 1.96 * 5.48) / 2 = 9.6, so
    // k = 9 and the interval runs from V[9] to V[20]. For 5 values it is 0.3, so k = 0 and the
    // whole range remains.
    const auto k = static_cast<size_t>(std::max(0.0, std::floor((n - 1.96 * std::sqrt(n)) / 2)));
    return {V[std::min(k, V.size() - 1)], V[V.size() - 1 - std::min(k, V.size() - 1)]};
}

double Percentile(std::vector<double> V, double P) {
    if (V.empty()) return 0;
    std::sort(V.begin(), V.end());
    // The value at the rank itself, without interpolation: the 99th percentile of 250 values is
    // V[247]. The limit keeps P = 100 on the last element.
    return V[std::min(V.size() - 1, static_cast<size_t>(P / 100 * static_cast<double>(V.size())))];
}

// The order of the list matters, since main gives the first two places a meaning of their own. An
// item that does not begin with a number makes std::stoi throw.
std::vector<int> ParseCores(const std::string& Text) {
    std::vector<int> cores;
    std::stringstream in(Text);
    for (std::string item; std::getline(in, item, ',');) cores.push_back(std::stoi(item));
    return cores;
}

void Pin(const std::vector<int>& Cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : Cores) CPU_SET(static_cast<size_t>(c), &set);
    // Process 0 is the caller. Spawn calls this in the child before execv, because the affinity
    // survives the exec and is inherited by the threads the program starts later.
    sched_setaffinity(0, sizeof set, &set);
}

// Reads to the end of the stream and does not ask for a size, since files under /proc report a
// size of 0. A file that cannot be opened gives an empty string, which the callers' atof and atoll
// turn into 0.
std::string ReadFile(const std::string& Path) {
    std::ifstream in(Path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// --- machine ---

struct Machine {
    std::string Cpu, Kernel;
    int Cores = 0;
    double LoadBefore = 0, LoadAfter = 0;
};

// The first number in the file is the average over one minute; atof stops at the blank after it.
double LoadAverage() { return std::atof(ReadFile("/proc/loadavg").c_str()); }

Machine DescribeMachine() {
    Machine m;
    std::istringstream cpuinfo(ReadFile("/proc/cpuinfo"));
    // The model name is repeated for each logical processor, so the first one is kept. The offset
    // of 2 skips the colon and the blank after it.
    for (std::string line; std::getline(cpuinfo, line);)
        if (line.rfind("model name", 0) == 0 && m.Cpu.empty()) m.Cpu = line.substr(line.find(':') + 2);
    m.Cores = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    utsname u;
    uname(&u);
    m.Kernel = std::string(u.sysname) + " " + u.release;
    m.LoadBefore = LoadAverage();
    return m;
}

// --- processes ---

pid_t Spawn(const std::vector<std::string>& Argv, const std::vector<int>& Cores, const std::string& Dir,
            const std::vector<std::string>& Env, int Stdout = -1) {
    const pid_t pid = fork();
    if (pid < 0) Fail("fork failed");
    if (pid > 0) {
        gChildren.push_back(pid);
        return pid;
    }
    Pin(Cores);
    if (!Dir.empty() && chdir(Dir.c_str()) != 0) _exit(127);
    if (Stdout >= 0) dup2(Stdout, 1);
    const int null = open("/dev/null", O_WRONLY);
    if (Stdout < 0) dup2(null, 1);
    dup2(null, 2);
    unsetenv("WAYLAND_DISPLAY");
    for (const std::string& e : Env) putenv(const_cast<char*>(e.c_str()));
    // The clock starts at the exec, so that start-up includes the dynamic linking.
    const std::string exec = "BENCH_EXEC_NS=" + std::to_string(NowNs());
    putenv(const_cast<char*>(exec.c_str()));
    std::vector<char*> argv;
    for (const std::string& a : Argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

void Stop(pid_t Pid) {
    kill(Pid, SIGTERM);
    Reap(Pid);
}

// Nanoseconds on a processor for all threads of a process, from the scheduler's own counts.
long long ProcessorNs(pid_t Pid) {
    long long total = 0;
    const fs::path tasks = "/proc/" + std::to_string(Pid) + "/task";
    std::error_code error;
    // Each thread has a schedstat whose first number is its time on a processor in nanoseconds;
    // atoll reads that one and stops. If the folder cannot be opened, the error code replaces an
    // exception and the sum stays 0.
    for (const auto& task : fs::directory_iterator(tasks, error))
        total += std::atoll(ReadFile((task.path() / "schedstat").string()).c_str());
    return total;
}

// VmHWM is the kernel's high-water mark of resident memory in kB, so a peak that has passed is
// still found. The offset of 6 skips the label.
double PeakResidentMB(pid_t Pid) {
    std::istringstream status(ReadFile("/proc/" + std::to_string(Pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
    return 0;
}

// Resident size of the mappings of one library (by a part of its file name).
double LibraryResidentMB(pid_t Pid, const std::string& Library) {
    // smaps lists each mapping as a header line with the address range and file name, followed by
    // attribute lines. The Rss lines carry no name, so inLibrary remembers which header they stand
    // under.
    std::istringstream smaps(ReadFile("/proc/" + std::to_string(Pid) + "/smaps"));
    double kB = 0;
    bool inLibrary = false;
    for (std::string line; std::getline(smaps, line);) {
        if (line.rfind("Rss:", 0) == 0) {
            if (inLibrary) kB += std::atof(line.c_str() + 4);
        } else if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 17) {
            // A header begins with a hexadecimal address of at most 16 digits and a dash, hence
            // the limit of 17. The first character alone would not do: the attribute Anonymous
            // also begins with a hexadecimal digit. The flag is set anew at each header, so a
            // library's several mappings add up.
            inLibrary = line.find(Library) != std::string::npos;
        }
    }
    return kB / 1024;
}

// --- the X server ---

struct XServer {
    pid_t Pid = 0;
    std::string Name;
    Display* Dpy = nullptr;
};

// An X error ends the run (and its children) with the request that failed.
int XErrorFails(Display* Dpy, XErrorEvent* Error) {
    char text[256];
    XGetErrorText(Dpy, Error->error_code, text, sizeof text);
    Fail("X error " + std::string(text) + " on request " + std::to_string(Error->request_code));
}

// Display is the number to take (BENCH_DISPLAY), or empty for the first free one.
XServer StartX(const std::vector<int>& Cores, const std::string& Display) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) Fail("pipe failed");
    XServer x;
    std::vector<std::string> argv = {"/usr/bin/Xvfb"};
    if (!Display.empty()) argv.push_back(Display);
    argv.insert(argv.end(), {"-displayfd", std::to_string(pipeFds[1]), "-screen", "0", kScreen, "-nolisten", "tcp"});
    x.Pid = Spawn(argv, Cores, "", {});
    close(pipeFds[1]);
    char number[16] = {};
    if (read(pipeFds[0], number, sizeof number - 1) <= 0)
        Fail(Display.empty() ? "Xvfb did not start" : "Xvfb did not start on display " + Display);
    close(pipeFds[0]);
    x.Name = ":" + std::string(number, strcspn(number, "\n"));
    x.Dpy = XOpenDisplay(x.Name.c_str());
    if (!x.Dpy) Fail("cannot open the benchmark's own X display " + x.Name);
    XSetErrorHandler(XErrorFails);
    return x;
}

// The viewable top-level window whose _NET_WM_PID is Pid.
Window FindWindow(Display* Dpy, pid_t Pid) {
    // True asks for the atom only if it exists already. As long as no client has created it there
    // is no window to find, and the result is 0; SideBySide repeats the call until it is not.
    const Atom pidAtom = XInternAtom(Dpy, "_NET_WM_PID", True);
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    // Looking at the root's direct children is enough, since no window manager is there to put the
    // windows inside frames of its own.
    if (pidAtom && XQueryTree(Dpy, DefaultRootWindow(Dpy), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) {
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char* data = nullptr;
            XWindowAttributes attributes;
            // One item is requested. Xlib hands out 32-bit properties as an array of unsigned
            // long, even where that type has 64 bits, hence the cast in the comparison.
            if (XGetWindowProperty(Dpy, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                   &after, &data) == Success &&
                data && items == 1 && *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(Pid) &&
                XGetWindowAttributes(Dpy, children[i], &attributes) && attributes.map_state == IsViewable)
                found = children[i];
            // Xlib allocates the data whether or not the process matches, so it is freed for each
            // window looked at.
            if (data) XFree(data);
        }
        XFree(children);
    }
    return found;
}

void Resize(Display* Dpy, Window W, int Left, Size S) {
    XMoveResizeWindow(Dpy, W, Left, 0, static_cast<unsigned>(S.Width), static_cast<unsigned>(S.Height));
    // XSync waits until the server has carried out the request, not until the program has drawn at
    // the new size. The pause after a resume covers that part.
    XSync(Dpy, False);
}

// What a window manager does to a window that it minimises and restores on X11: it unmaps
// the window and maps it again (the benchmark's X server has no window manager).
void Minimise(Display* Dpy, Window W, bool Minimised) {
    if (Minimised) XUnmapWindow(Dpy, W);
    else XMapWindow(Dpy, W);
    XSync(Dpy, False);
}

// A left click in the middle of the window: the first press stops the spin.
void Click(const std::string& DisplayName, Window W, const std::vector<int>& Cores) {
    const pid_t pid = Spawn({"/usr/bin/xdotool", "mousemove", "--window", std::to_string(W), "40", "40", "click",
                             "1"},
                            Cores, "", {"DISPLAY=" + DisplayName});
    Reap(pid);
}

// --- the probe's records ---

struct Event {
    // A record is a line of four fields: kind, name, time and processor time, both in nanoseconds.
    // The name has to be there for swaps too, or the time would be read into it. Numbers missing
    // at the end stay 0.
    std::string Kind, Name;
    long long Time = 0, Cpu = 0;
};

struct Probe {
    std::string Path;
    std::vector<Event> Events;
    std::string Renderer;

    void Read() {
        // The whole file is read again on each call, so the old events must go first or they would
        // be counted twice.
        Events.clear();
        std::istringstream in(ReadFile(Path));
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            Event e;
            fields >> e.Kind;
            if (e.Kind == "renderer") {
                // The name may contain blanks, so the rest of the line is taken whole, after the 9
                // characters of the keyword and its blank.
                Renderer = line.substr(9);
                continue;
            }
            fields >> e.Name >> e.Time >> e.Cpu;
            Events.push_back(e);
        }
    }
    bool Shown() {
        Read();
        return std::any_of(Events.begin(), Events.end(), [](const Event& e) { return e.Kind == "swap"; });
    }
};

// --- one program's run ---

struct Program {
    std::string Label, Path;
    std::vector<std::string> Arguments;
    std::string Dir;  // its working folder; the assets when empty
};

struct Frames {
    double CpuMsPerFrame = 0;
    double CoreShare = 0;  // per cent of a core, all threads, over the same time
    std::vector<double> IntervalsMs;
};

struct RunResult {
    std::map<std::string, double> StartMs;  // phase -> milliseconds; "total" is exec to first swap
    std::map<int, Frames> BySize;           // index into kSizes
    double MinimisedPercent = 0, IdlePercent = 0;
    double StartCpuMs = 0;  // processor time of all threads, exec to the first swap
    double PeakMB = 0, StartPeakMB = 0, WidgetsMB = 0;
};

struct Bench {
    XServer X;
    std::vector<int> ProgramCores, ToolCores;
    std::string ProbeLibrary, Assets, Runtime;
    std::string Renderer;

    std::vector<std::string> Environment(const std::string& ProbePath) const {
        // A session bus address that leads nowhere: without one, Qt autolaunches a bus.
        // A shader cache of the run's own, warmed before anything is counted.
        return {"DISPLAY=" + X.Name, "LIBGL_ALWAYS_SOFTWARE=1",
                "LP_NUM_THREADS=" + std::to_string(ProgramCores.size()), "XDG_RUNTIME_DIR=" + Runtime,
                "DBUS_SESSION_BUS_ADDRESS=unix:path=" + Runtime + "/no-session-bus",
                "MESA_SHADER_CACHE_DIR=" + Runtime + "/shader-cache", "QT_IMAGEIO_MAXALLOC=0",
                "LD_PRELOAD=" + ProbeLibrary, "BENCH_PROBE=" + ProbePath};
    }

    // Exec to the first swap, by phase; phases are what the probe timed, the rest is "other".
    static std::map<std::string, double> StartPhases(const std::vector<Event>& Events, long long Exec) {
        std::map<std::string, double> ms;
        std::map<std::string, long long> open;
        bool textureNamed = false, uploaded = false;
        long long textureNameAt = 0, firstSwap = 0;
        for (const Event& e : Events) {
            if (e.Kind == "swap") {
                firstSwap = e.Time;
                break;
            }
            if (e.Kind == "mark" && e.Name == "main" && !ms.count("linking")) ms["linking"] = Ms(e.Time - Exec);
            if (e.Kind == "mark" && e.Name == "textureName") {
                textureNamed = true;
                textureNameAt = e.Time;
            }
            if (e.Kind == "begin") {
                open[e.Name] = e.Time;
                if (e.Name == "gluBuild2DMipmaps" && textureNamed) ms["texture read"] += Ms(e.Time - textureNameAt);
            }
            if (e.Kind == "end" && open.count(e.Name)) {
                std::string name = e.Name;
                if (name == "frame") name = uploaded ? "frames before the swap" : "hidden frames";
                if (name == "gluBuild2DMipmaps") uploaded = true;
                if (name == "QGuiApplication") name = "QApplication";
                if (name == "XOpenDisplay") name = "X display probes";
                ms[name] += Ms(e.Time - open[e.Name]);
                if (e.Name == "frame") ms[name + " (count)"] += 1;
            }
        }
        if (!firstSwap) return {};
        ms["total"] = Ms(firstSwap - Exec);
        double listed = 0;
        for (const auto& [name, value] : ms)
            if (name != "total" && name.find("(count)") == std::string::npos) listed += value;
        ms["other (show, events, loop)"] = ms["total"] - listed;
        return ms;
    }

    // Frames swapped in the next Seconds: processor time per frame and the swap intervals.
    static Frames MeasureFrames(Probe& P, double Seconds) {
        // The window is set by the clock and the records are picked out afterwards, so no file is
        // read while the program is being measured.
        const long long from = NowNs();
        Sleep(Seconds);
        const long long to = NowNs();
        P.Read();
        std::vector<const Event*> swaps;
        for (const Event& e : P.Events)
            if (e.Kind == "swap" && e.Time >= from && e.Time <= to) swaps.push_back(&e);
        Frames f;
        if (swaps.size() < 2) return f;
        // The processor time is a running total, so the first swap only marks the start: 91 swaps
        // bound 90 frames, and 450 ms between the first and the last make 5 ms a frame.
        f.CpuMsPerFrame = Ms(swaps.back()->Cpu - swaps.front()->Cpu) / static_cast<double>(swaps.size() - 1);
        for (size_t i = 1; i < swaps.size(); ++i) f.IntervalsMs.push_back(Ms(swaps[i]->Time - swaps[i - 1]->Time));
        return f;
    }

    // A started program with its probe, and what its start-up took.
    struct Running {
        pid_t Pid = 0;
        Probe P;
        Window W = 0;
        RunResult R;
    };

    void Start(const Program& Prog, const std::string& ProbeName, Running& Run) {
        Run.P.Path = Runtime + "/" + ProbeName;
        fs::remove(Run.P.Path);
        std::vector<std::string> argv = {Prog.Path};
        argv.insert(argv.end(), Prog.Arguments.begin(), Prog.Arguments.end());
        Run.Pid = Spawn(argv, ProgramCores, Prog.Dir.empty() ? Assets : Prog.Dir, Environment(Run.P.Path));
        const long long exec = NowNs();
        while (!Run.P.Shown()) {
            if (Ended(Run.Pid)) Fail(Prog.Label + " ended before its first frame");
            if (NowNs() - exec > static_cast<long long>(kTimeoutSeconds * 1e9)) Fail(Prog.Label + " shows nothing");
            Sleep(0.002);
        }
        // The exact exec time is the one the child took just before its exec.
        long long childExec = exec;
        const std::string environ = ReadFile("/proc/" + std::to_string(Run.Pid) + "/environ");
        const size_t at = environ.find("BENCH_EXEC_NS=");
        if (at != std::string::npos) childExec = std::atoll(environ.c_str() + at + 14);
        Run.R.StartMs = StartPhases(Run.P.Events, childExec);
        Run.R.StartPeakMB = PeakResidentMB(Run.Pid);
        for (const Event& e : Run.P.Events)
            if (e.Kind == "swap") {
                Run.R.StartCpuMs = Ms(e.Cpu);
                break;
            }
        if (!Run.P.Renderer.empty()) Renderer = Run.P.Renderer;
    }

    RunResult StartOnly(const Program& Prog) {
        Running run;
        Start(Prog, "probe.txt", run);
        Stop(run.Pid);
        return run.R;
    }

    // Both programs side by side, taking turns: the one measured runs, the other is stopped
    // (SIGSTOP), so that the two halves of a pair lie seconds apart. Per size, Pairs pairs of
    // frame measurements; then each one's idle processor time and peak resident size.
    void SideBySide(const Program (&Programs)[2], int Pairs, std::vector<RunResult> (&Results)[2]) {
        Running both[2];
        for (int k = 0; k < 2; ++k) {
            Start(Programs[k], "probe" + std::to_string(k) + ".txt", both[k]);
            while (!(both[k].W = FindWindow(X.Dpy, both[k].Pid))) Sleep(0.01);
            kill(both[k].Pid, SIGSTOP);
            Results[k].assign(static_cast<size_t>(Pairs), RunResult());
        }
        auto measure = [&](int k, auto What) {
            kill(both[k].Pid, SIGCONT);
            Sleep(kResumeSeconds);
            What(both[k]);
            kill(both[k].Pid, SIGSTOP);
        };
        for (size_t i = 0; i < std::size(kSizes); ++i) {
            for (int k = 0; k < 2; ++k) Resize(X.Dpy, both[k].W, k * kColumn, kSizes[i]);
            for (int pair = 0; pair < Pairs; ++pair)
                for (int turn = 0; turn < 2; ++turn) {
                    const int k = (pair + turn) % 2;
                    measure(k, [&](Running& Run) {
                        const long long from = NowNs(), before = ProcessorNs(Run.Pid);
                        Frames f = MeasureFrames(Run.P, kFrameSeconds);
                        f.CoreShare = 100.0 * static_cast<double>(ProcessorNs(Run.Pid) - before) /
                                      static_cast<double>(NowNs() - from);
                        Results[k][static_cast<size_t>(pair)].BySize[static_cast<int>(i)] = f;
                    });
                }
        }
        for (int k = 0; k < 2; ++k) {
            Resize(X.Dpy, both[k].W, k * kColumn, kDefaultSize);
            measure(k, [&](Running& Run) {
                // Share of a core over Seconds, from the scheduler's counts of all threads.
                auto coreShare = [&](double Seconds) {
                    const long long before = ProcessorNs(Run.Pid);
                    Sleep(Seconds);
                    return Ms(ProcessorNs(Run.Pid) - before) / 1e3 / Seconds * 100;
                };
                Minimise(X.Dpy, Run.W, true);
                Sleep(kSettleSeconds);
                const double minimised = coreShare(kIdleSeconds);
                Minimise(X.Dpy, Run.W, false);
                Sleep(kSettleSeconds);
                Click(X.Name, Run.W, ToolCores);
                Sleep(kSettleSeconds);
                const double idle = coreShare(kIdleSeconds);
                const double peak = PeakResidentMB(Run.Pid), widgets = LibraryResidentMB(Run.Pid, "libQt6Widgets");
                for (RunResult& r : Results[k]) {
                    r.MinimisedPercent = minimised;
                    r.IdlePercent = idle;
                    r.PeakMB = peak;
                    r.WidgetsMB = widgets;
                }
            });
            kill(both[k].Pid, SIGCONT);
            Stop(both[k].Pid);
        }
    }
};

// --- instructions to the first frame ---

// Instructions of all threads from the exec to the first frame, under callgrind (one run of
// each program, all at once): the load moves them by less than 0.1 %, where it moves the
// times by 10 % and more.
std::vector<double> StartInstructions(const Bench& B, const std::vector<Program>& Programs) {
    std::vector<pid_t> pids;
    std::vector<std::string> outputs;
    for (size_t i = 0; i < Programs.size(); ++i) {
        outputs.push_back(B.Runtime + "/callgrind." + std::to_string(i));
        std::vector<std::string> argv = {"/usr/bin/valgrind", "--tool=callgrind", "--smc-check=all-non-file",
                                         "--callgrind-out-file=" + outputs.back(), Programs[i].Path};
        argv.insert(argv.end(), Programs[i].Arguments.begin(), Programs[i].Arguments.end());
        std::vector<std::string> env = B.Environment("/dev/null");
        env.push_back("BENCH_PROBE_EXIT=1");
        pids.push_back(Spawn(argv, B.ProgramCores, B.Assets, env));
    }
    std::vector<double> counts;
    for (size_t i = 0; i < pids.size(); ++i) {
        Reap(pids[i]);
        const std::string text = ReadFile(outputs[i]);
        const size_t at = text.find("\nsummary: ");
        if (at == std::string::npos) Fail("callgrind counted nothing for " + Programs[i].Label);
        counts.push_back(std::atof(text.c_str() + at + 10));
    }
    return counts;
}

// --- the overlay's cost ---

// Instructions a frame of the demo's form without an overlay, with three lines in one
// OverlayTextOut and in three, under callgrind, collected in the measured frames alone; the
// rasteriser runs on the program's own thread (LP_NUM_THREADS=0), so the pixels' share counts.
std::map<std::string, double> OverlayInstructions(const Bench& B) {
    std::map<std::string, double> perFrame;
    for (const char* variant : {"plain", "lines", "calls"}) {
        const std::string output = B.Runtime + "/callgrind.overlay." + variant;
        int pipeFds[2];
        if (pipe(pipeFds) != 0) Fail("pipe failed");
        const pid_t pid = Spawn({"/usr/bin/valgrind", "--tool=callgrind", "--collect-atstart=no",
                                 "--toggle-collect=MeasuredFrames*", "--callgrind-out-file=" + output, BENCH_OVERLAY,
                                 variant},
                                B.ProgramCores, B.Assets,
                                {"DISPLAY=" + B.X.Name, "LIBGL_ALWAYS_SOFTWARE=1", "LP_NUM_THREADS=0",
                                 "XDG_RUNTIME_DIR=" + B.Runtime,
                                 "DBUS_SESSION_BUS_ADDRESS=unix:path=" + B.Runtime + "/no-session-bus",
                                 "MESA_SHADER_CACHE_DIR=" + B.Runtime + "/shader-cache"},
                                pipeFds[1]);
        close(pipeFds[1]);
        std::string said;
        char buffer[256];
        for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
        close(pipeFds[0]);
        waitpid(pid, nullptr, 0);
        int width = 0, height = 0, frames = 0;
        std::istringstream(said) >> width >> height >> frames;
        if (width != kDefaultSize.Width || height != kDefaultSize.Height || frames <= 0)
            Fail("the overlay benchmark said \"" + said + "\"");
        const std::string text = ReadFile(output);
        const size_t at = text.find("\nsummary: ");
        if (at == std::string::npos) Fail("callgrind counted nothing for the overlay benchmark");
        perFrame[variant] = std::atof(text.c_str() + at + 10) / frames;
    }
    return perFrame;
}

// --- the texture benchmark ---

// One run of the texture benchmark in one memory state (its Arguments); its lines by name.
std::map<std::string, std::vector<double>> RunTextures(const std::vector<int>& Cores,
                                                       const std::vector<std::string>& Arguments) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) Fail("pipe failed");
    std::vector<std::string> argv = {BENCH_TEXTURES, std::to_string(kTextureRounds)};
    argv.insert(argv.end(), Arguments.begin(), Arguments.end());
    const pid_t pid = Spawn(argv, Cores, "", {}, pipeFds[1]);
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    const int status = Reap(pid);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("the texture benchmark failed");
    std::map<std::string, std::vector<double>> values;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        for (double v; fields >> v;) values[name].push_back(v);
    }
    return values;
}

// --- the table ---

void Row(const std::string& Figure, const std::string& Demo, const std::string& Reference, const std::string& Ratio,
         const std::string& Goal) {
    std::printf("| %-44s | %12s | %12s | %7s | %-35s |\n", Figure.c_str(), Demo.c_str(), Reference.c_str(),
                Ratio.c_str(), Goal.c_str());
}

// For example, 0.98765 with 3 digits and the unit "x" becomes "0.988x".
std::string Fixed(double V, int Digits, const char* Unit = "") {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f%s", Digits, V, Unit);
    return text;
}

// The blank in front lets the result be joined straight to the text of the goal.
std::string Verdict(bool Met) { return Met ? " met" : " NOT met"; }

}  // namespace

int main() {
    const int cores = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    if (cores < 4) Fail("needs at least 4 cores (X server, programs, tools)");
    Bench bench;
    // Defaults: the last two cores for the programs, the one before for the X server, the
    // one before that for the tools. BENCH_CORES=a,b,c,d overrides (X, tools, programs...).
    std::vector<int> layout = {cores - 4, cores - 3, cores - 2, cores - 1};
    if (const char* c = std::getenv("BENCH_CORES")) layout = ParseCores(c);
    if (layout.size() < 3) Fail("BENCH_CORES needs the X server's core, the tools' core and the programs' cores");
    bench.ToolCores = {layout[1]};
    bench.ProgramCores.assign(layout.begin() + 2, layout.end());
    Machine machine = DescribeMachine();

    char runtime[] = "/tmp/kalvo-bench-XXXXXX";
    if (!mkdtemp(runtime)) Fail("cannot make a temporary folder");
    bench.Runtime = runtime;
    bench.ProbeLibrary = BENCH_PROBE_LIBRARY;
    bench.Assets = BENCH_ASSETS;
    gRuntime = bench.Runtime;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, EndChildrenAndExit);
    const char* display = std::getenv("BENCH_DISPLAY");
    bench.X = StartX({layout[0]}, display ? display : "");

    const Program demo{"demo", BENCH_DEMO, {}, ""}, reference{"reference", BENCH_REFERENCE, {}, ""},
        sameWork{"reference with hidden frames", BENCH_REFERENCE, {"--hidden-frames", std::to_string(kHiddenFrames)}, ""};
    std::fprintf(stderr, "benchmark_table: %d start-up rounds, %d frame pairs a size, then the textures...\n",
                 kStartPairs, kRunPairs);
    // Start-up rounds of the demo and both references, each round starting with the next one,
    // so that a drift in load hits all alike.
    std::vector<RunResult> starts[3], runs[2];
    const Program starting[3] = {demo, reference, sameWork};
    // One uncounted start of each fills the run's own shader cache, so that every counted start
    // finds llvmpipe's shaders compiled.
    for (const Program& p : starting) bench.StartOnly(p);
    for (int i = 0; i < kStartPairs; ++i)
        for (int k = 0; k < 3; ++k) {
            const int which = (i + k) % 3;
            starts[which].push_back(bench.StartOnly(starting[which]));
        }
    const std::vector<RunResult> sameWorkStarts[2] = {starts[0], starts[2]};
    const Program programs[2] = {demo, reference};
    bench.SideBySide(programs, kRunPairs, runs);
    // Start-up with an 8192 x 8192 texture: the demo with such a Nefryt.bmp and the surface
    // example with such a JPEG, each against the reference loading the same file, bare and
    // drawing the same hidden frames (whose buffers are resident while the texture is built).
    const std::string large = bench.Runtime + "/large";
    fs::create_directory(large);
    Reap(Spawn({BENCH_TEXTURES, "--write", large}, bench.ToolCores, "", {}));
    const std::string largeJpeg = large + "/surface.jpg";
    const std::string hidden = std::to_string(kHiddenFrames);
    const Program largeBmpPrograms[3] = {
        {"demo, 8192 x 8192 BMP", BENCH_DEMO, {}, large},
        {"reference, 8192 x 8192 BMP", BENCH_REFERENCE, {}, large},
        {"reference with hidden frames, 8192 x 8192 BMP", BENCH_REFERENCE, {"--hidden-frames", hidden}, large}};
    const Program largeJpegPrograms[3] = {
        {"surface, 8192 x 8192 JPEG", BENCH_SURFACE, {largeJpeg}, large},
        {"reference, 8192 x 8192 JPEG", BENCH_REFERENCE, {"--texture", largeJpeg}, large},
        {"reference with hidden frames, 8192 x 8192 JPEG", BENCH_REFERENCE,
         {"--hidden-frames", hidden, "--texture", largeJpeg}, large}};
    std::vector<RunResult> largeBmp[3], largeJpegStarts[3];
    bench.StartOnly(largeJpegPrograms[0]);  // the example's shaders into the cache
    for (int i = 0; i < kLargeStartPairs; ++i)
        for (int k = 0; k < 3; ++k) {
            const int which = (i + k) % 3;
            largeBmp[which].push_back(bench.StartOnly(largeBmpPrograms[which]));
            largeJpegStarts[which].push_back(bench.StartOnly(largeJpegPrograms[which]));
        }
    fs::remove_all(large);
    std::fprintf(stderr, "benchmark_table: textures with huge pages disabled, as the system has them, fragmented...\n");
    const auto noHuge = RunTextures(bench.ToolCores, {"--no-huge-pages"});
    const auto textures = RunTextures(bench.ToolCores, {});
    const auto fragmented = RunTextures(bench.ToolCores, {"--fragmented"});
    std::fprintf(stderr, "benchmark_table: instructions to the first frame, under callgrind...\n");
    // Under callgrind llvmpipe sees other processor features and so other cache entries: one
    // uncounted run of the three fills the cache for them, then the counted run.
    StartInstructions(bench, {demo, reference, sameWork});
    const std::vector<double> instructions = StartInstructions(bench, {demo, reference, sameWork});
    std::fprintf(stderr, "benchmark_table: the overlay's cost, under callgrind...\n");
    const std::map<std::string, double> overlay = OverlayInstructions(bench);
    machine.LoadAfter = LoadAverage();
    XCloseDisplay(bench.X.Dpy);
    Stop(bench.X.Pid);
    fs::remove_all(bench.Runtime);

    // Median of a figure over the runs of one program, and the median of the pairs' ratios.
    auto median = [](const std::vector<RunResult>& Runs, auto Get) {
        std::vector<double> v;
        for (const RunResult& r : Runs) v.push_back(Get(r));
        return Median(v);
    };
    auto pairRatios = [](const std::vector<RunResult>* Runs, auto Get) {
        std::vector<double> v;
        for (size_t i = 0; i < Runs[0].size() && i < Runs[1].size(); ++i) v.push_back(Get(Runs[0][i]) / Get(Runs[1][i]));
        return v;
    };
    auto pairRatio = [&](const std::vector<RunResult>* Runs, auto Get) { return Median(pairRatios(Runs, Get)); };
    // The 95 % confidence interval of the median of the pairs' ratios.
    auto interval = [&](const std::vector<RunResult>* Runs, auto Get) {
        const auto [low, high] = MedianInterval(pairRatios(Runs, Get));
        return " (CI " + Fixed(low, 3) + "-" + Fixed(high, 3) + ")";
    };
    // The spread of the pairs' ratios, beside a verdict: how much the load moved them.
    auto spread = [&](const std::vector<RunResult>* Runs, auto Get) {
        const std::vector<double> v = pairRatios(Runs, Get);
        return v.empty() ? std::string() : " (" + Fixed(*std::min_element(v.begin(), v.end()), 2) + "-" +
                                               Fixed(*std::max_element(v.begin(), v.end()), 2) + ")";
    };

    std::printf("\nMachine: %s, %d cores, %s; load average %.1f at the start, %.1f at the end\n", machine.Cpu.c_str(),
                machine.Cores, machine.Kernel.c_str(), machine.LoadBefore, machine.LoadAfter);
    std::printf("Renderer: %s, in an Xvfb of its own (%s); programs pinned to cores", bench.Renderer.c_str(), kScreen);
    for (int c : bench.ProgramCores) std::printf(" %d", c);
    std::printf(" with LP_NUM_THREADS=%zu, X server on core %d, tools on core %d\n", bench.ProgramCores.size(), layout[0],
                layout[1]);
    std::printf("Demo %s against the bare reference; %d start-up rounds (the demo, the bare reference, the "
                "reference drawing %d hidden frames), %d frame pairs a size taking turns, alternating; medians, "
                "CI the 95 %% confidence interval of the pairs' median ratio\n\n",
                BENCH_DEMO, kStartPairs, kHiddenFrames, kRunPairs);
    Row("figure", "demo", "reference", "ratio", "goal");
    std::printf("|%s|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(14, '-').c_str(),
                std::string(14, '-').c_str(), std::string(9, '-').c_str(), std::string(37, '-').c_str());
    for (size_t i = 0; i < std::size(kSizes); ++i) {
        auto get = [i](const RunResult& r) { return r.BySize.at(static_cast<int>(i)).CpuMsPerFrame; };
        const double ratio = pairRatio(runs, get);
        Row("processor time a frame, " + std::to_string(kSizes[i].Width) + " x " + std::to_string(kSizes[i].Height),
            Fixed(median(runs[0], get), 3, " ms"), Fixed(median(runs[1], get), 3, " ms"), Fixed(ratio, 3, "x"),
            "<= 1.02x" + Verdict(ratio <= 1.02) + spread(runs, get));
    }
    const int defaultIndex = 1;
    std::vector<double> intervals[2];
    for (int p = 0; p < 2; ++p)
        for (const RunResult& r : runs[p]) {
            const auto& v = r.BySize.at(defaultIndex).IntervalsMs;
            intervals[p].insert(intervals[p].end(), v.begin(), v.end());
        }
    Row("swap interval, median (696 x 400)", Fixed(Median(intervals[0]), 2, " ms"),
        Fixed(Median(intervals[1]), 2, " ms"), Fixed(Median(intervals[0]) / Median(intervals[1]), 3, "x"), "");
    Row("swap interval, 99th percentile", Fixed(Percentile(intervals[0], 99), 2, " ms"),
        Fixed(Percentile(intervals[1], 99), 2, " ms"),
        Fixed(Percentile(intervals[0], 99) / Percentile(intervals[1], 99), 3, "x"), "");
    auto frameRate = [](const std::vector<double>& v) {
        double sum = 0;
        for (double x : v) sum += x;
        return v.empty() ? 0 : 1000.0 * static_cast<double>(v.size()) / sum;
    };
    Row("frames a second (696 x 400)", Fixed(frameRate(intervals[0]), 2), Fixed(frameRate(intervals[1]), 2), "", "");

    auto total = [](const RunResult& r) { return r.StartMs.at("total"); };
    const double startRatio = pairRatio(starts, total);
    Row("exec to the first frame on screen", Fixed(median(starts[0], total), 1, " ms"),
        Fixed(median(starts[1], total), 1, " ms"), Fixed(startRatio, 3, "x"),
        "<= 1.12x" + Verdict(startRatio <= 1.12) + spread(starts, total));
    auto startCpu = [](const RunResult& r) { return r.StartCpuMs; };
    Row("  processor time until then, all threads", Fixed(median(starts[0], startCpu), 1, " ms"),
        Fixed(median(starts[1], startCpu), 1, " ms"), Fixed(pairRatio(starts, startCpu), 3, "x"),
        interval(starts, startCpu).substr(1));
    const double sameWorkRatio = pairRatio(sameWorkStarts, total);
    Row("exec to the first frame, same hidden frames", Fixed(median(starts[0], total), 1, " ms"),
        Fixed(median(starts[2], total), 1, " ms"), Fixed(sameWorkRatio, 3, "x"),
        "<= 1.05x" + Verdict(sameWorkRatio <= 1.05) + interval(sameWorkStarts, total));
    Row("  processor time until then, all threads", Fixed(median(starts[0], startCpu), 1, " ms"),
        Fixed(median(starts[2], startCpu), 1, " ms"), Fixed(pairRatio(sameWorkStarts, startCpu), 3, "x"),
        interval(sameWorkStarts, startCpu).substr(1));
    Row("  instructions until then, all threads", Fixed(instructions[0] / 1e6, 1, " M"),
        Fixed(instructions[2] / 1e6, 1, " M"), Fixed(instructions[0] / instructions[2], 3, "x"),
        "<= 1.05x" + Verdict(instructions[0] / instructions[2] <= 1.05));
    Row("  the same, beside the bare reference", Fixed(instructions[0] / 1e6, 1, " M"),
        Fixed(instructions[1] / 1e6, 1, " M"), Fixed(instructions[0] / instructions[1], 3, "x"), "");
    // The phases of the demo and of the reference drawing the same hidden frames, in the order they run.
    const char* const phases[] = {"linking", "QApplication", "X display probes", "glutInit", "window", "context",
                                  "makeCurrent", "hidden frames", "texture read", "gluBuild2DMipmaps",
                                  "frames before the swap", "other (show, events, loop)"};
    for (const char* phase : phases) {
        auto get = [phase](const RunResult& r) {
            const auto it = r.StartMs.find(phase);
            return it == r.StartMs.end() ? 0.0 : it->second;
        };
        auto count = [phase](const RunResult& r) {
            const auto it = r.StartMs.find(std::string(phase) + " (count)");
            return it == r.StartMs.end() ? 0.0 : it->second;
        };
        std::string label = std::string("  ") + phase;
        if (median(starts[0], count) > 0 || median(starts[2], count) > 0)
            label += " (" + Fixed(median(starts[0], count), 0) + " / " + Fixed(median(starts[2], count), 0) + ")";
        Row(label, Fixed(median(starts[0], get), 1, " ms"), Fixed(median(starts[2], get), 1, " ms"), "", "");
    }
    auto spinning = [=](const RunResult& r) { return r.BySize.at(defaultIndex).CoreShare; };
    Row("processor while spinning, 696 x 400", Fixed(median(runs[0], spinning), 1, " %"),
        Fixed(median(runs[1], spinning), 1, " %"), Fixed(pairRatio(runs, spinning), 3, "x"),
        spread(runs, spinning).substr(1));
    auto minimised = [](const RunResult& r) { return r.MinimisedPercent; };
    const double demoMinimised = median(runs[0], minimised);
    Row("  the same, minimised (unmapped)", Fixed(demoMinimised, 2, " %"), Fixed(median(runs[1], minimised), 2, " %"),
        "", "< 2 % of a core" + Verdict(demoMinimised < 2));
    auto idle = [](const RunResult& r) { return r.IdlePercent; };
    const double demoIdle = median(runs[0], idle);
    Row("processor over 5 s once a click stopped it", Fixed(demoIdle, 3, " %"), Fixed(median(runs[1], idle), 3, " %"),
        "", "< 0.2 % of a core" + Verdict(demoIdle < 0.2));
    auto startPeak = [](const RunResult& r) { return r.StartPeakMB; };
    Row("peak resident size at the first frame", Fixed(median(starts[0], startPeak), 1, " MB"),
        Fixed(median(starts[1], startPeak), 1, " MB"), Fixed(pairRatio(starts, startPeak), 3, "x"), "");
    auto peak = [](const RunResult& r) { return r.PeakMB; };
    Row("peak resident size, whole run", Fixed(median(runs[0], peak), 1, " MB"), Fixed(median(runs[1], peak), 1, " MB"),
        Fixed(pairRatio(runs, peak), 3, "x"), "");
    auto widgets = [](const RunResult& r) { return r.WidgetsMB; };
    Row("  of it libQt6Widgets, resident", Fixed(median(runs[0], widgets), 1, " MB"),
        Fixed(median(runs[1], widgets), 1, " MB"), "", "");

    const double lines = overlay.at("lines") / overlay.at("plain"), calls = overlay.at("calls") / overlay.at("plain");
    Row("instructions a frame, 3-line overlay", Fixed(overlay.at("lines") / 1e6, 2, " M"),
        Fixed(overlay.at("plain") / 1e6, 2, " M"), Fixed(lines, 4, "x"), "<= 1.02x" + Verdict(lines <= 1.02));
    Row("  the same lines in three calls", Fixed(overlay.at("calls") / 1e6, 2, " M"),
        Fixed(overlay.at("plain") / 1e6, 2, " M"), Fixed(calls, 4, "x"), "");

    auto largeTotal = [](const RunResult& r) { return r.StartMs.at("total"); };
    auto largeRows = [&](const std::string& Label, const std::vector<RunResult>* Runs) {
        const double ratio = pairRatio(Runs, largeTotal), peakRatio = median(Runs[0], startPeak) / median(Runs[1], startPeak);
        Row(Label, Fixed(median(Runs[0], largeTotal), 1, " ms"), Fixed(median(Runs[1], largeTotal), 1, " ms"),
            Fixed(ratio, 3, "x"), "<= 1.05x" + Verdict(ratio <= 1.05) + spread(Runs, largeTotal));
        const std::vector<RunResult> withHidden[2] = {Runs[0], Runs[2]};
        Row("  the same, beside the same hidden frames", Fixed(median(Runs[0], largeTotal), 1, " ms"),
            Fixed(median(Runs[2], largeTotal), 1, " ms"), Fixed(pairRatio(withHidden, largeTotal), 3, "x"),
            spread(withHidden, largeTotal).substr(1));
        Row("  peak resident size at the first frame", Fixed(median(Runs[0], startPeak), 1, " MB"),
            Fixed(median(Runs[1], startPeak), 1, " MB"), Fixed(peakRatio, 3, "x"), "<= 1.00x" + Verdict(peakRatio <= 1.0));
        Row("  the same, beside the same hidden frames", Fixed(median(Runs[0], startPeak), 1, " MB"),
            Fixed(median(Runs[2], startPeak), 1, " MB"), Fixed(pairRatio(withHidden, startPeak), 3, "x"),
            spread(withHidden, startPeak).substr(1));
    };
    largeRows("exec to first frame, demo, 8192^2 BMP", largeBmp);
    largeRows("exec to first frame, surface, 8192^2 JPEG", largeJpegStarts);

    // A texture figure: the medians of two variants' rounds, and the median and range of the
    // rounds' ratios (each round's calls take turns, so its two figures are neighbours in time).
    auto texture = [](const std::map<std::string, std::vector<double>>& Run, const std::string& Name) {
        const auto it = Run.find(Name);
        return it == Run.end() ? std::vector<double>{} : it->second;
    };
    auto textureRow = [&](const std::string& Label, const std::map<std::string, std::vector<double>>& Run,
                          const std::string& A, const std::string& B, double Goal, bool Speed) {
        const std::vector<double> a = texture(Run, A), b = texture(Run, B);
        std::vector<double> ratios;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) ratios.push_back(Speed ? b[i] / a[i] : a[i] / b[i]);
        if (ratios.empty()) Fail("the texture benchmark gave no " + A + " or " + B);
        const double ratio = Median(ratios), low = *std::min_element(ratios.begin(), ratios.end()),
                     high = *std::max_element(ratios.begin(), ratios.end());
        const bool met = (Speed ? ratio >= Goal : ratio <= Goal) && high / low - 1 < kSpreadLimit;
        const std::string range = "(" + Fixed(low, 2) + "-" + Fixed(high, 2) + ")";
        Row(Label, Fixed(Median(a), 2, " ms"), Fixed(Median(b), 2, " ms"), Fixed(ratio, 3, "x"),
            Goal > 0 ? (Speed ? ">= " : "<= ") + Fixed(Goal, 2, "x") + Verdict(met) + " " + range : range);
    };
    for (int side : kJpegSides) {
        const std::string s = std::to_string(side), label = "JPEG " + s + "^2: LoadTexture / ";
        textureRow(label + "floor, no THP", noHuge, "jpeg_load_" + s, "jpeg_floor_" + s, 1.05, false);
        textureRow(label + "floor, free", textures, "jpeg_load_" + s, "jpeg_floor_" + s, 1.10, false);
        textureRow(label + "floor, fragmented", fragmented, "jpeg_load_" + s, "jpeg_floor_" + s, 1.10, false);
        textureRow(label + "QImage+RGBA", textures, "jpeg_load_" + s, "jpeg_qimage_" + s, 1.00, false);
        // No goal of its own: what the loader's steps allow at best against the same reader.
        textureRow("JPEG " + s + "^2: floor / QImage+RGBA", textures, "jpeg_floor_" + s, "jpeg_qimage_" + s, 0, false);
    }
    for (int side : kBmpSides) {
        const std::string s = std::to_string(side);
        textureRow("BMP " + s + "^2: speed, LoadTexture / QImage", textures, "bmp_load_" + s, "bmp_qimage_" + s, 1.5,
                   true);
        textureRow("BMP " + s + "^2: speed, floor / QImage", textures, "bmp_floor_" + s, "bmp_qimage_" + s, 0, true);
        textureRow("BMP " + s + "^2: LoadTexture / floor", textures, "bmp_load_" + s, "bmp_floor_" + s, 0, false);
    }
    const std::vector<double> peakBytes = texture(textures, "loader_peak_bytes");
    Row("loader's own peak, 4096^2 JPEG", Fixed(peakBytes.empty() ? 0 : peakBytes[0] / 1048576, 1, " MiB"), "", "", "");
    const std::vector<double> taken = texture(fragmented, "fragmenter_taken_mib"),
                              before = texture(fragmented, "free_huge_mib_before"),
                              after = texture(fragmented, "free_huge_mib_after");
    if (taken.size() == 1 && before.size() == 2 && after.size() == 2)
        std::printf("\nFragmented: before each group of calls the texture benchmark took %.0f MiB in small pages and "
                    "gave back all but one page in 64; free memory in blocks of 2 MiB or more was %.0f-%.0f MiB "
                    "before, %.0f-%.0f MiB after.\n",
                    taken[0], before[0], before[1], after[0], after[1]);
    return 0;
}
