// The end-to-end harness: processes, the private X session, input, screenshots and pixel
// measures.
#include "harness.h"

// Before Xlib, whose macros (None, Bool, Status) break GoogleTest's headers.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

// Runs child processes, brings up a private X server with a window manager, drives windows through
// xdotool and Xlib, and measures the pictures read back from them. An XSession starts Xvfb, opens
// its own Xlib connection and then starts openbox; Environment() points later children at that
// display. Waiting for windows, pictures and process ends is polling through WaitUntil.
// Screenshots also feed a short history, which the session's destructor writes out if the test has
// failed. When the machinery itself breaks down, Fail throws a std::runtime_error.
extern char** environ;

namespace e2e {

using Clock = std::chrono::steady_clock;

// The condition is tested before the clock, so it runs at least once even with a zero timeout, and
// once more after the last sleep. The wait can overrun the timeout by one poll interval plus the
// time the condition itself takes.
bool WaitUntil(const std::function<bool()>& pred, milliseconds timeout, milliseconds poll) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (pred()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(poll);
    }
}

// ---- Pictures -------------------------------------------------------------------------------

void Image::SavePpm(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width_ << ' ' << height_ << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb_.data()), std::streamsize(rgb_.size()));
}

namespace {

// Cuts a region to the part inside the picture: in a picture 100 wide, x = -10 with width 30
// becomes x = 0 with width 20. A region wholly outside gives a width or height of zero or less, so
// the result must be tested before it is used.
Rect Clip(const Image& image, const Rect& r) {
    const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    const int x1 = std::min(r.x + r.width, image.Width());
    const int y1 = std::min(r.y + r.height, image.Height());
    return {x0, y0, x1 - x0, y1 - y0};
}

// Calls f(pixel) for every pixel of the region; returns how many there were.
template <class F>
long ForEachPixel(const Image& image, const Rect& region, F f) {
    const Rect r = Clip(image, region);
    if (r.Empty()) return 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) f(image.Pixel(x, y));
    return r.Area();
}

}  // namespace

// A region without a pixel in the picture gives a default Rgb instead of a division by zero.
Rgb MeanColour(const Image& image, const Rect& region) {
    double sum[3] = {0, 0, 0};
    const long n = ForEachPixel(image, region, [&](const uint8_t* p) {
        for (int c = 0; c < 3; ++c) sum[c] += p[c];
    });
    if (n == 0) return {};
    return {sum[0] / n, sum[1] / n, sum[2] / n};
}

// A pixel counts when its green exceeds both red and blue by more than kMargin: (100, 117, 100)
// counts, (100, 116, 100) does not. The margin keeps greys with slight rounding differences out.
double GreenishFraction(const Image& image, const Rect& region) {
    constexpr int kMargin = 16;
    long greenish = 0;
    const long n = ForEachPixel(image, region, [&](const uint8_t* p) {
        if (p[1] > p[0] + kMargin && p[1] > p[2] + kMargin) ++greenish;
    });
    return n == 0 ? 0.0 : double(greenish) / n;
}

// The share of pixels that differ, from 0 to 1; pictures of different sizes count as wholly
// different. The callers here compare the result with 0.0 to mean "the same picture", which allows
// for the tolerance below.
double Difference(const Image& a, const Image& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return 1.0;
    if (a.Bounds().Empty()) return 0.0;
    long differing = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const uint8_t *p = a.Pixel(x, y), *q = b.Pixel(x, y);
            // A channel may be off by up to 8 without counting; 9 makes the pixel differ. The
            // break counts a pixel once, however many of its channels differ, which keeps the
            // share at or below 1.
            for (int c = 0; c < 3; ++c)
                if (std::abs(p[c] - q[c]) > 8) {
                    ++differing;
                    break;
                }
        }
    return double(differing) / a.Bounds().Area();
}

namespace {

// The brightest channel decides, so a strongly coloured pixel such as (0, 0, 30) is content while
// the dark grey (24, 24, 24) is background.
bool IsContent(const uint8_t* p) { return std::max({p[0], p[1], p[2]}) > 24; }

}  // namespace

Rect ContentBox(const Image& image) {
    // The extremes start inverted, so that the first content pixel sets all four; x1 still at -1
    // afterwards means there was none.
    int x0 = image.Width(), y0 = image.Height(), x1 = -1, y1 = -1;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            if (!IsContent(image.Pixel(x, y))) continue;
            x0 = std::min(x0, x), y0 = std::min(y0, y);
            x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    if (x1 < 0) return {};
    // Both ends are inclusive, hence the + 1: content in columns 10 to 14 is 5 wide.
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Averages the content pixels alone, so the size of the dark background around an object does not
// darken the result as it would in MeanColour.
Rgb ContentColour(const Image& image) {
    double sum[3] = {0, 0, 0};
    long n = 0;
    ForEachPixel(image, image.Bounds(), [&](const uint8_t* p) {
        if (!IsContent(p)) return;
        for (int c = 0; c < 3; ++c) sum[c] += p[c];
        ++n;
    });
    if (n == 0) return {};
    return {sum[0] / n, sum[1] / n, sum[2] / n};
}

// ---- Processes ------------------------------------------------------------------------------

namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

std::string Joined(const std::vector<std::string>& argv) {
    std::string s;
    for (const auto& a : argv) s += (s.empty() ? "" : " ") + a;
    return s;
}

// The parent's environment with the overrides applied, as NAME=VALUE strings.
std::vector<std::string> MergedEnvironment(const std::map<std::string, std::string>& env) {
    std::vector<std::string> merged;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // Inherited entries with an overridden name are left out here, so no name appears twice
        // with two values.
        if (env.count(entry.substr(0, entry.find('='))) == 0) merged.push_back(entry);
    }
    // An empty value means the variable is unset, not set to nothing: the inherited entry was
    // already dropped above and none takes its place.
    for (const auto& [name, value] : env)
        if (!value.empty()) merged.push_back(name + "=" + value);
    return merged;
}

// Follows the shell's convention: an exit with 3 gives 3, a death by SIGKILL (9) gives 137.
int DecodeStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

// Forks and executes argv[0], looked up in PATH when it has no slash. A failure before or at the
// fork throws; one in the child, such as a missing program, shows only as exit code 127.
Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const std::string& workdir, Streams streams) {
    // Everything the child needs is prepared before fork: only async-signal-safe calls after it.
    std::vector<std::string> envs = MergedEnvironment(env);
    // These arrays borrow the characters of argv and envs, which must stay alive and unchanged
    // until the exec. Both need a closing null pointer, by which execvpe finds their ends.
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    const bool capture = streams == Streams::kCaptureStdout;
    int out[2] = {-1, -1};
    // Close-on-exec keeps both pipe ends out of the executed program and of other children. The
    // copy that dup2 puts on standard output does not inherit the flag, so that one stays open.
    if (capture && pipe2(out, O_CLOEXEC) != 0) Fail("pipe: " + std::string(strerror(errno)));
    const int null = streams == Streams::kDiscard ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
    // Taken before the fork, for the child to compare with its getppid().
    const pid_t parent = getpid();

    pid_ = fork();
    if (pid_ < 0) Fail("fork: " + std::string(strerror(errno)));
    if (pid_ == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a test that was killed
        // If the parent died before prctl took effect, no death signal would come any more; a
        // changed parent id shows that case.
        if (getppid() != parent) _exit(127);
        if (capture) dup2(out[1], STDOUT_FILENO);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        // The directory changes before the exec, so a relative program path containing a slash is
        // resolved from workdir.
        if (!workdir.empty() && chdir(workdir.c_str()) != 0) _exit(127);
        execvpe(args[0], args.data(), envp.data());
        // Reached only when the exec failed. _exit skips the exit handlers and stdio buffers
        // copied from the parent, which exit would run and flush a second time.
        _exit(127);
    }
    // Set on both sides of the fork, so the group exists whichever process runs first; Kill
    // signals the whole group through -pid_.
    setpgid(pid_, pid_);
    if (null >= 0) close(null);
    if (capture) {
        // The parent must give up its write end, or Output would never see the end of the stream
        // after the child has finished.
        close(out[1]);
        out_fd_ = out[0];
    }
}

// Ownership of the process and the pipe moves along. The -1 values left behind make the source's
// destructor neither kill the process nor close the descriptor.
Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      status_(other.status_),
      out_fd_(std::exchange(other.out_fd_, -1)) {}

Child::~Child() {
    Kill();
    if (out_fd_ >= 0) close(out_fd_);
}

// Also reaps the child: the first successful waitpid stores the exit code in status_, and later
// calls return early. That matters because the system may give a reaped process id to another
// process.
bool Child::Running() {
    if (pid_ < 0 || status_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = DecodeStatus(status);
    return !status_;
}

// Returns nothing if the child is still running when the time is up; the child is left alone in
// that case.
std::optional<int> Child::WaitExit(milliseconds timeout) {
    WaitUntil([&] { return !Running(); }, timeout, milliseconds(20));
    return status_;
}

void Child::Kill() {
    if (!Running()) return;
    // SIGTERM first gives the group three seconds to end in order; SIGKILL cannot be ignored, so
    // the blocking waitpid after it does not need a timeout.
    kill(-pid_, SIGTERM);
    if (WaitExit(milliseconds(3000))) return;
    kill(-pid_, SIGKILL);
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_) status_ = DecodeStatus(status);
}

// Collects standard output until the child closes it or the time runs out, and returns what has
// arrived by then. Without kCaptureStdout there is no descriptor and the text is empty.
std::string Child::Output(milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::string text;
    char buffer[4096];
    while (out_fd_ >= 0) {
        // The remaining time is worked out anew for each read, so the timeout bounds the whole
        // call and a child that keeps printing cannot extend it.
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        pollfd p{out_fd_, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, int(left)) == 0) break;
        const ssize_t n = read(out_fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, size_t(n));
    }
    return text;
}

// Counts user and system time of the process in clock ticks: at 100 ticks per second, 5 ticks are
// 50 ms. The child must not have been reaped yet, as its /proc entry goes with it.
milliseconds Child::CpuTime() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The name in parentheses may hold spaces; utime and stime are the 12th and 13th fields
    // after it.
    const size_t name_end = stat.rfind(')');
    // Searching for the last parenthesis copes with a program name that itself contains one.
    if (name_end == std::string::npos) Fail("cannot read /proc/" + std::to_string(pid_) + "/stat");
    std::istringstream fields(stat.substr(name_end + 1));
    std::string field;
    for (int i = 0; i < 11; ++i) fields >> field;
    unsigned long long user = 0, system = 0;
    if (!(fields >> user >> system)) Fail("no processor times in /proc/" + std::to_string(pid_) + "/stat");
    return milliseconds((user + system) * 1000 / static_cast<unsigned long long>(sysconf(_SC_CLK_TCK)));
}

std::string ReadText(const Image& image, const std::string& language) {
    char path[] = "/tmp/kalvo-e2e-ocr-XXXXXX.ppm";
    // The 4 is the length of the ".ppm" suffix, which mkstemps leaves in place while it fills in
    // the X characters before it.
    const int fd = mkstemps(path, 4);
    if (fd < 0) Fail("mkstemps: " + std::string(strerror(errno)));
    close(fd);
    image.SavePpm(path);
    Child ocr({"tesseract", path, "-", "--dpi", "96", "-l", language}, {}, "", Streams::kCaptureStdout);
    // The output is drained before waiting for the exit: a child that fills the pipe would
    // otherwise block in its write and never end.
    const std::string text = ocr.Output();
    const auto status = ocr.WaitExit();
    unlink(path);
    // A child that has not ended in time has no status, which also compares unequal to 0 and so
    // counts as a failure. The temporary picture is already removed by then.
    if (status != 0) Fail("tesseract failed");
    return text;
}

// ---- The X session --------------------------------------------------------------------------

namespace {

// Xlib's default handler ends the process on any protocol error, e.g. a window that has just
// gone; the harness checks its calls' results instead.
int last_x_error = 0;
int RecordXError(::Display*, XErrorEvent* event) {
    last_x_error = event->error_code;
    return 0;
}

// Names of parameterised tests contain slashes, as in "Ratios/PlacementTest"; as part of a file
// name they would point into directories that do not exist.
std::string Sanitised(std::string name) {
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

// The items of a window's property in 32-bit format (which Xlib hands over as longs), at most
// `most` of them; none when the property is not set or has another type.
std::vector<long> LongProperty(::Display* x, ::Window window, const char* name, Atom type, long most) {
    Atom actual;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    const int result = XGetWindowProperty(x, window, XInternAtom(x, name, False), 0, most, False, type,
                                          &actual, &format, &count, &remaining, &data);
    std::vector<long> items;
    // The call also reports Success for an unset property or one of another type, so the type and
    // format must be checked before the data is read as longs.
    if (result == Success && actual == type && format == 32) {
        const long* values = reinterpret_cast<const long*>(data);
        items.assign(values, values + count);
    }
    if (data) XFree(data);
    return items;
}

// A window manager following the EWMH convention sets this root property to the id of a window of
// its own, so one item means it has taken over.
bool WindowManagerRunning(::Display* x) {
    return LongProperty(x, DefaultRootWindow(x), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1).size() == 1;
}

}  // namespace

XSession::XSession() {
    // Xvfb chooses a free display number and writes it to the descriptor given by -displayfd.
    int fds[2];
    if (pipe(fds) != 0) Fail("pipe: " + std::string(strerror(errno)));
    // Only the read end is closed on exec. The write end has to survive it, since Xvfb gets its
    // number on the command line and writes to it.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    xvfb_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                           "1280x1024x24", "-nolisten", "tcp"},
                  std::map<std::string, std::string>{}, "", Streams::kDiscard);
    // With this copy closed, the read below ends at once if Xvfb dies before reporting, instead of
    // waiting for the full timeout.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // The number is read byte by byte up to the newline: "7\n" becomes display ":7". The timeout
    // applies to each byte.
    char c;
    while (poll(&p, 1, int(kTimeout.count())) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) Fail("Xvfb did not report a display");
    display_ = ":" + number;

    // Installed before the first connection. The handler is global to the process, so it covers
    // connections that a test opens itself as well.
    XSetErrorHandler(RecordXError);
    x_ = XOpenDisplay(display_.c_str());
    if (!x_) Fail("cannot open display " + display_);

    openbox_.emplace(std::vector<std::string>{"openbox", "--sm-disable"}, Environment(), "",
                     Streams::kDiscard);
    // Tests need the manager running before they launch anything: activating windows and reading
    // frame margins both depend on it.
    if (!WaitUntil([&] { return WindowManagerRunning(x_); })) Fail("openbox did not start on " + display_);
}

// The connection closes while the server still runs, because Xlib ends the whole process when it
// finds a connection broken. The server goes last, after its client openbox.
XSession::~XSession() {
    if (::testing::Test::HasFailure()) SaveKeptPictures();
    if (x_) XCloseDisplay(x_);
    openbox_.reset();
    xvfb_.reset();
}

// The empty WAYLAND_DISPLAY unsets it in the child, and with the xcb platform Qt uses this
// session's X server even on a Wayland desktop. The leak setting is appended after inherited
// sanitizer options because the later one wins: "a=1" becomes "a=1:detect_leaks=0".
std::map<std::string, std::string> XSession::Environment() const {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {{"DISPLAY", display_},
            {"WAYLAND_DISPLAY", ""},
            {"QT_QPA_PLATFORM", "xcb"},
            {"LIBGL_ALWAYS_SOFTWARE", "1"},
            {"ASAN_OPTIONS", asan && *asan ? std::string(asan) + ":detect_leaks=0" : "detect_leaks=0"}};
}

Child XSession::Launch(const std::string& program, const std::string& workdir,
                       const std::map<std::string, std::string>& env) {
    std::map<std::string, std::string> merged = Environment();
    // The caller's entries replace the session's, and an empty value removes the variable from the
    // child altogether.
    for (const auto& [name, value] : env) merged[name] = value;
    return Child({program}, merged, workdir);
}

std::string XSession::Xdotool(const std::vector<std::string>& args, bool check) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    Child tool(argv, Environment(), "", Streams::kCaptureStdout);
    std::string output = tool.Output();
    const auto status = tool.WaitExit();
    // Search passes check as false, since xdotool also exits with an error when no window matches,
    // which is an ordinary answer while polling.
    if (check && status != 0) Fail(Joined(argv) + " failed");
    return output;
}

// The title is a regular expression matched anywhere in the name, so a plain word also finds
// longer titles that contain it. Only visible windows count.
std::vector<WindowId> XSession::Search(const std::string& title_regex) {
    std::istringstream ids(Xdotool({"search", "--onlyvisible", "--name", title_regex}, false));
    std::vector<WindowId> windows;
    for (WindowId id; ids >> id;) windows.push_back(id);
    return windows;
}

WindowId XSession::FindWindow(const std::string& title_regex, milliseconds timeout) {
    std::vector<WindowId> found;
    // The condition stores the result of its last search, so the windows found are the ones that
    // ended the wait. With several matches the first is taken.
    if (!WaitUntil([&] { return !(found = Search(title_regex)).empty(); }, timeout))
        Fail("no window titled " + title_regex + " appeared");
    return found.front();
}

bool XSession::WaitWindowGone(const std::string& title_regex, milliseconds timeout) {
    return WaitUntil([&] { return Search(title_regex).empty(); }, timeout);
}

Size XSession::WindowSize(WindowId window) {
    XWindowAttributes a;
    // Throws for a vanished window, which also ends a Screenshot wait at once instead of letting
    // it poll on.
    if (!XGetWindowAttributes(x_, window, &a)) Fail("window " + std::to_string(window) + " is gone");
    return {a.width, a.height};
}

Size XSession::ScreenSize() {
    return {DisplayWidth(x_, DefaultScreen(x_)), DisplayHeight(x_, DefaultScreen(x_))};
}

Rect XSession::ClientGeometry(WindowId window) {
    const Size size = WindowSize(window);
    int x = 0, y = 0;
    ::Window child;
    // A window manager usually puts a window inside a frame of its own, so the window's stored
    // position is relative to that frame. Translating its corner (0, 0) to the root gives the
    // place on the screen.
    XTranslateCoordinates(x_, window, DefaultRootWindow(x_), 0, 0, &x, &y, &child);
    return {x, y, size.width, size.height};
}

Margins XSession::FrameExtents(WindowId window) {
    const std::vector<long> sides = LongProperty(x_, window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
    if (sides.size() != 4) return {};
    return {int(sides[0]), int(sides[1]), int(sides[2]), int(sides[3])};
}

Image XSession::Screenshot(WindowId window) {
    // Reading fails when the window changes size between the two requests, or while it lies
    // partly off the screen; the window manager settles that soon.
    Size size;
    XImage* x = nullptr;
    WaitUntil(
        [&] {
            // The size is asked again on each try, so the picture has the size of the request that
            // succeeded.
            size = WindowSize(window);
            x = XGetImage(x_, window, 0, 0, unsigned(size.width), unsigned(size.height), AllPlanes, ZPixmap);
            return x != nullptr;
        },
        milliseconds(5000), milliseconds(20));
    if (!x) Fail("cannot read the pixels of window " + std::to_string(window));
    // Each channel's position in the pixel value follows from its mask.
    const unsigned long masks[3] = {x->red_mask, x->green_mask, x->blue_mask};
    int shifts[3];
    // The number of zero bits below the mask is the shift: mask 0xff0000 gives 16, and the pixel
    // 0x336699 then yields red 0x33.
    for (int c = 0; c < 3; ++c) shifts[c] = masks[c] ? __builtin_ctzl(masks[c]) : 0;
    Image image(size.width, size.height);
    for (int y = 0; y < size.height; ++y)
        for (int px = 0; px < size.width; ++px) {
            const unsigned long value = XGetPixel(x, px, y);
            uint8_t* out = image.Pixel(px, y);
            for (int c = 0; c < 3; ++c) out[c] = uint8_t((value & masks[c]) >> shifts[c]);
        }
    XDestroyImage(x);
    KeepForFailure(image);
    return image;
}

// Returns the very picture that satisfied the condition, not a later one that might already
// differ.
std::optional<Image> XSession::WaitForPicture(WindowId window, const std::function<bool(const Image&)>& pred,
                                              milliseconds timeout) {
    Image shot;
    if (!WaitUntil([&] { return pred(shot = Screenshot(window)); }, timeout)) return std::nullopt;
    return shot;
}

std::optional<Image> XSession::WaitUntilSteady(WindowId window, milliseconds interval, milliseconds timeout) {
    Image previous = Screenshot(window), shot;
    const bool steady = WaitUntil(
        [&] {
            shot = Screenshot(window);
            const bool equal = Difference(previous, shot) == 0.0;
            // Each shot is compared with the one before it, not with the first, so a window may
            // change for a while and still count as steady afterwards.
            previous = shot;
            return equal;
        },
        timeout, interval);
    if (!steady) return std::nullopt;
    return shot;
}

bool XSession::StaysEqual(WindowId window, const Image& reference, milliseconds duration) {
    // Polling for a change that must not come: the wait ending in time means it came.
    return !WaitUntil([&] { return Difference(reference, Screenshot(window)) != 0.0; }, duration,
                      milliseconds(100));
}

// Compares count + 1 pictures in sequence and gives up at the first equal pair, so a single pause
// as long as the interval is enough for false.
bool XSession::KeepsChanging(WindowId window, int count, milliseconds interval) {
    Image previous = Screenshot(window);
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_for(interval);
        Image shot = Screenshot(window);
        if (Difference(previous, shot) == 0.0) return false;
        previous = std::move(shot);
    }
    return true;
}

void XSession::Key(WindowId window, const std::string& keysym, int times) {
    // The key command names no window and so goes to the one with the focus; --sync waits until
    // the activation has happened before the keys are sent.
    Xdotool({"windowactivate", "--sync", std::to_string(window)});
    Xdotool({"key", "--delay", "40", "--repeat", std::to_string(times), keysym});
}

// The coordinates are relative to the window. The button methods below act wherever the pointer
// stands, so this call has to come first.
void XSession::MouseMove(WindowId window, int x, int y) {
    Xdotool(
        {"mousemove", "--sync", "--window", std::to_string(window), std::to_string(x), std::to_string(y)});
}

void XSession::MouseDown(int button) { Xdotool({"mousedown", std::to_string(button)}); }
void XSession::MouseUp(int button) { Xdotool({"mouseup", std::to_string(button)}); }
void XSession::Click(int button) { Xdotool({"click", std::to_string(button)}); }

// Sends the message a window manager sends for its close button, so the program runs its own
// closing code instead of being cut off.
void XSession::Close(WindowId window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(x_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x_, window, False, NoEventMask, &event);
    // Xlib only buffers the event, and no reply is awaited here; without the flush it could stay
    // unsent.
    XFlush(x_);
}

// Keeps the last six distinct pictures, dropping the oldest. Skipping repeats stops a long poll of
// an unchanged window from pushing out the pictures that led up to it.
void XSession::KeepForFailure(const Image& image) {
    constexpr size_t kKept = 6;
    if (!kept_.empty() && Difference(kept_.back(), image) == 0.0) return;
    if (kept_.size() == kKept) kept_.erase(kept_.begin());
    kept_.push_back(image);
}

void XSession::SaveKeptPictures() {
    // This is null outside a running test, so a session must be destroyed before its test ends.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir = "e2e-pictures";
    // The result is not checked, as the directory usually exists already after an earlier failure.
    // Within it, number 0 is the oldest picture of a test.
    mkdir(dir.c_str(), 0755);
    const std::string stem = dir + "/" + Sanitised(std::string(test->test_suite_name()) + "." + test->name());
    for (size_t i = 0; i < kept_.size(); ++i) {
        const std::string path = stem + "-" + std::to_string(i) + ".ppm";
        kept_[i].SavePpm(path);
        std::fprintf(stderr, "screenshot kept: %s\n", path.c_str());
    }
}

}  // namespace e2e
