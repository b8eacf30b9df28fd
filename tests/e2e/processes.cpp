// Child processes: fork/exec with a merged environment, waiting, killing, reading their
// output and their processor time.
#include "processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

// Runs child processes and follows them from fork to reaping. The constructor prepares arguments,
// environment and pipe, then forks; Running() is the polling step that WaitExit() and Kill() build
// on, and it stores the exit status in FStatus, after which the pid is no longer waited for or
// signalled. Output() drains the pipe on its own deadline and does not reap the child.
// ServeSession() uses the same pieces to start a server and parse the environment it prints.
extern char** environ;

namespace e2e {

using Clock = std::chrono::steady_clock;

namespace {

// The parent's environment with the overrides applied, as NAME=VALUE strings.
std::vector<std::string> MergedEnvironment(const std::map<std::string, std::string>& Env) {
    std::vector<std::string> merged;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (Env.count(entry.substr(0, entry.find('='))) == 0) merged.push_back(entry);
    }
    // An empty value was dropped from the parent's entries above and is not added here, which is
    // how a variable gets unset.
    for (const auto& [name, value] : Env)
        if (!value.empty()) merged.push_back(name + "=" + value);
    return merged;
}

// An exit code passes through; death by signal 9 becomes 128 + 9 = 137.
int DecodeStatus(int Status) { return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status); }

}  // namespace

Child::Child(const std::vector<std::string>& Argv, const std::map<std::string, std::string>& Env,
             const std::string& Workdir, Streams Where) {
    // Everything the child needs is prepared before fork: only async-signal-safe calls after it.
    std::vector<std::string> envs = MergedEnvironment(Env);
    std::vector<char*> args, envp;
    for (const auto& a : Argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    const bool capture = Where == Streams::kCaptureStdout;
    int out[2] = {-1, -1};
    if (capture && pipe2(out, O_CLOEXEC) != 0) Fail("pipe: " + std::string(strerror(errno)));
    const int null = Where == Streams::kDiscard ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
    if (Where == Streams::kDiscard && null < 0) Fail("/dev/null: " + std::string(strerror(errno)));
    // Taken before the fork so that the child has the parent's pid to compare with.
    const pid_t parent = getpid();

    FPid = fork();
    if (FPid < 0) Fail("fork: " + std::string(strerror(errno)));
    if (FPid == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a test that was killed
        // The death signal only covers a parent that dies after prctl; if it died earlier, the
        // child already has another parent and leaves by itself.
        if (getppid() != parent) _exit(127);
        // The copy made by dup2 lacks the close-on-exec flag, so stdout survives the exec while
        // the pipe's own descriptors close.
        if (capture) dup2(out[1], STDOUT_FILENO);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        if (!Workdir.empty() && chdir(Workdir.c_str()) != 0) _exit(127);
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    // Set on both sides of the fork, because either process may run first and Kill() needs the
    // group to exist.
    setpgid(FPid, FPid);
    if (null >= 0) close(null);
    if (capture) {
        // While the parent held this write end open, its reads would never see the end of the
        // output.
        close(out[1]);
        FOutFd = out[0];
    }
}

// The source is left with -1 for pid and descriptor, so its destructor neither kills the child nor
// closes the pipe.
Child::Child(Child&& Other) noexcept
    : FPid(std::exchange(Other.FPid, -1)),
      FStatus(Other.FStatus),
      FOutFd(std::exchange(Other.FOutFd, -1)) {}

Child::~Child() {
    Kill();
    if (FOutFd >= 0) close(FOutFd);
}

bool Child::Running() {
    if (FPid < 0 || FStatus) return false;
    int status = 0;
    // A child's status can be collected only once, so it is kept; later calls return at the check
    // above.
    if (waitpid(FPid, &status, WNOHANG) == FPid) FStatus = DecodeStatus(status);
    return !FStatus;
}

std::optional<int> Child::WaitExit(milliseconds Timeout) {
    WaitUntil([&] { return !Running(); }, Timeout, milliseconds(20));
    return FStatus;
}

void Child::Kill() {
    if (!Running()) return;
    // A negative pid addresses the whole process group, so the child's own children get the signal
    // too.
    kill(-FPid, SIGTERM);
    if (WaitExit(milliseconds(3000))) return;
    kill(-FPid, SIGKILL);
    int status = 0;
    if (waitpid(FPid, &status, 0) == FPid) FStatus = DecodeStatus(status);
}

std::string Child::Output(milliseconds Timeout) {
    // One deadline for the whole read: a child that keeps printing little by little cannot extend
    // it.
    const auto deadline = Clock::now() + Timeout;
    std::string text;
    char buffer[4096];
    while (FOutFd >= 0) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        pollfd p{FOutFd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, int(left)) == 0) break;
        const ssize_t n = read(FOutFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, size_t(n));
    }
    return text;
}

// The /proc entry lasts until the child is reaped, so this must be called before Running() or
// WaitExit() has seen it end.
milliseconds Child::CpuTime() const {
    std::ifstream in("/proc/" + std::to_string(FPid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The name in parentheses may hold spaces; utime and stime are the 12th and 13th fields
    // after it.
    const size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) Fail("cannot read /proc/" + std::to_string(FPid) + "/stat");
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string field;
    for (int i = 0; i < 11; ++i) fields >> field;
    unsigned long long user = 0, system = 0;
    if (!(fields >> user >> system)) Fail("no processor times in /proc/" + std::to_string(FPid) + "/stat");
    // Ticks become milliseconds, multiplied first to keep the fraction: at 100 ticks a second, 253
    // ticks are 2530 ms.
    return milliseconds((user + system) * 1000 / static_cast<unsigned long long>(sysconf(_SC_CLK_TCK)));
}

std::map<std::string, std::string> ServeSession(std::optional<Child>& Server, const std::vector<std::string>& Argv,
                                                const std::map<std::string, std::string>& Env) {
    // Long enough for a session's start on a loaded machine.
    constexpr milliseconds kSessionStart{150000};
    // Replacing a Child already held here destroys it first, which ends that server.
    Server.emplace(Argv, Env, "", Streams::kCaptureStdout);
    std::map<std::string, std::string> environment;
    std::istringstream lines(Server->Output(kSessionStart));
    for (std::string line; std::getline(lines, line);) {
        // Split at the first equals sign, so a value may hold more of them; lines without one are
        // skipped.
        const size_t equals = line.find('=');
        if (equals != std::string::npos) environment[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return environment;
}

}  // namespace e2e
