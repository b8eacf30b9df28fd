// What every part of the end-to-end harness uses: the time a wait may take, polling, and
// failing with a message.
#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace e2e {

using std::chrono::milliseconds;

// Generous enough for the sanitizer build on a busy machine; only a failing test waits this long.
constexpr milliseconds kTimeout{30000};

// Calls Pred every Poll until it returns true or the Timeout passes; returns its last answer.
inline bool WaitUntil(const std::function<bool()>& Pred, milliseconds Timeout = kTimeout,
                      milliseconds Poll = milliseconds(50)) {
    const auto deadline = std::chrono::steady_clock::now() + Timeout;
    for (;;) {
        if (Pred()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(Poll);
    }
}

// The harness reports what went wrong in its own work (not in the program under test) so.
[[noreturn]] inline void Fail(const std::string& What) { throw std::runtime_error(What); }

}  // namespace e2e
