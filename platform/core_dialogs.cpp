// The dialogs without a window system: ShowMessage, MessageBox and the application's error
// box, with the rule that keeps error boxes from piling up. A dialog goes to the tests' sink
// while one is set, else to the window system's box (qt_dialogs.cpp); with no runtime
// running, its text goes to stderr.
#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform.h"
#include "platform_testing.h"
#include "state.h"

namespace {

using PlatformTesting::DialogRecord;

// Counts a real box as open while its own loop runs: errors raised meanwhile get no box.
struct OpenBox {
    OpenBox() { ++gPlatform.BoxesOpen; }
    ~OpenBox() { --gPlatform.BoxesOpen; }
    OpenBox(const OpenBox&) = delete;
    OpenBox& operator=(const OpenBox&) = delete;
};

int Present(const DialogRecord& Box, HWND Owner) {
    if (gPlatform.DialogSink) {
        gPlatform.DialogSink->push_back(Box);
        return IDOK;
    }
    if (gPlatform.ShowBox && gPlatform.RealDialogHandler) {
        gPlatform.RealDialogHandler(Box);
        return IDOK;
    }
    if (gPlatform.ShowBox) {
        OpenBox open;
        return gPlatform.ShowBox(Box, Owner);
    }
    std::fprintf(stderr, "%s\n", Box.Text.c_str());
    return IDOK;
}

// --- errors on stderr ---

std::string ClassName(const std::type_info& Class) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(Class.name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? name.get() : Class.name();
}

// "teapot: Exception: text", with a count for repeats: "(12 times)".
void WriteError(const std::pair<std::string, std::string>& Kind, unsigned long Count) {
    const std::string text = Kind.first + (Kind.second.empty() ? "" : ": " + Kind.second);
    if (Count == 1) std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
    else std::fprintf(stderr, "%s: %s (%lu times)\n", program_invocation_short_name, text.c_str(), Count);
}

bool PowerOfTen(unsigned long N) {
    while (N % 10 == 0 && N > 1) N /= 10;
    return N == 1;
}

}  // namespace

void ShowMessage(const std::string& Text) { Present({DialogRecord::Kind::Message, Text, "", MB_OK}, nullptr); }

int MessageBox(HWND Owner, const std::string& Text, const std::string& Caption, UINT Flags) {
    return Present({DialogRecord::Kind::Box, Text, Caption, Flags}, Owner);
}

void TApplication::ShowException(const Exception& E) { ReportError(typeid(E), E.Message()); }

// An error of a class and message not seen before goes to the error box, unless a box is open
// already: then it gets a line on stderr. Every later error of that class and message is a
// repeat, which never opens a box again (it would come back at every frame or tick and lock
// the user out); repeats are counted, and stderr gets the count at 10, 100, 1000 ... and, at
// the end, the last one.
void ReportError(const std::type_info& Class, const std::string& Message) {
    const std::pair<std::string, std::string> kind{ClassName(Class), Message};
    TErrorTally& tally = gPlatform.Errors[kind];
    ++tally.Count;
    if (tally.Count == 1) {
        tally.Written = 1;
        if (gPlatform.BoxesOpen == 0) Present({DialogRecord::Kind::Error, Message, "", MB_OK}, nullptr);
        else WriteError(kind, 1);
        return;
    }
    if (!PowerOfTen(tally.Count)) return;
    WriteError(kind, tally.Count);
    tally.Written = tally.Count;
}

void EndErrorTally() {
    for (const auto& [kind, tally] : gPlatform.Errors)
        if (tally.Count != tally.Written) WriteError(kind, tally.Count);
    gPlatform.Errors.clear();
}

void PlatformTesting::CaptureDialogs(std::vector<DialogRecord>* Sink) {
    EndErrorTally();
    gPlatform.DialogSink = Sink;
}

void PlatformTesting::OnRealDialog(std::function<void(const DialogRecord& Box)> Handler) {
    gPlatform.RealDialogHandler = std::move(Handler);
}
