// Child processes for the end-to-end tests: started with fork/exec in a process group of
// their own, with their output captured or discarded, and never outliving the test.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common.h"

namespace e2e {

// Where a child's standard output and error go: the parent's streams, stdout into a pipe that
// Output() reads (stderr to the parent's), or nowhere.
enum class Streams { kInherit, kCaptureStdout, kDiscard };

// A child process started with fork/exec, killed (with its process group) when destroyed.
class Child {
public:
    // The child gets the parent's environment with `Env` overriding it (an empty value unsets),
    // and runs in `Workdir` (empty: the current one).
    Child(const std::vector<std::string>& Argv, const std::map<std::string, std::string>& Env,
          const std::string& Workdir = "", Streams Where = Streams::kInherit);
    Child(Child&& Other) noexcept;
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child& operator=(Child&&) = delete;

    bool Running();
    // The exit code (128 + the signal's number for a signal) once the child ended within the
    // timeout; nothing otherwise.
    std::optional<int> WaitExit(milliseconds Timeout = kTimeout);
    // Ends the child: SIGTERM, then SIGKILL if it does not go within a short time.
    void Kill();
    // What the child printed on stdout, read until it closed its output or the timeout passed;
    // kCaptureStdout only.
    std::string Output(milliseconds Timeout = kTimeout);
    // The processor time the child has used so far, in user and system mode, all its threads
    // (from /proc/PID/stat); to the clock tick.
    milliseconds CpuTime() const;

private:
    pid_t FPid = -1;
    std::optional<int> FStatus;
    int FOutFd = -1;
};

// Starts a session script (with-display, with-weston) in its serving mode and returns the
// environment it prints (NAME=VALUE lines, an empty value meaning unset) once it has closed its
// output; the script keeps its servers until the child is ended.
std::map<std::string, std::string> ServeSession(std::optional<Child>& Server, const std::vector<std::string>& Argv,
                                                const std::map<std::string, std::string>& Env);

}  // namespace e2e
