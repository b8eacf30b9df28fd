// The dialogs without a window system: ShowMessage, MessageBox with its buttons by the flags, and
// the application's error box, with the rule that keeps error boxes from piling up. A dialog goes to the tests' sink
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

constexpr UINT kButtonBits = 0x0F;
constexpr UINT kIconBits = 0xF0;

// A box's flags; ShowMessage and the error box have one OK button.
UINT Flags(const DialogRecord& Box) { return Box.What == DialogRecord::Kind::Box ? Box.Flags : MB_OK; }

// The sink's answer: the button asked for where the box has it, else its first.
int SinkAnswer(const DialogRecord& Box) {
    const std::vector<int> buttons = BoxButtons(Flags(Box));
    for (int button : buttons)
        if (button == gPlatform.SinkAnswer) return button;
    return buttons.front();
}

int Present(const DialogRecord& Box, HWND Owner) {
    if (gPlatform.DialogSink) {
        gPlatform.DialogSink->push_back(Box);
        return SinkAnswer(Box);
    }
    if (gPlatform.ShowBox && gPlatform.RealDialogHandler) {
        gPlatform.RealDialogHandler(Box);
        return BoxButtons(Flags(Box)).front();
    }
    if (gPlatform.ShowBox) {
        OpenBox open;
        return gPlatform.ShowBox(Box, Owner);
    }
    std::fprintf(stderr, "%s\n", Box.Text.c_str());
    return BoxButtons(Flags(Box)).front();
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

std::vector<int> BoxButtons(UINT Flags) {
    switch (Flags & kButtonBits) {
        case MB_OKCANCEL: return {IDOK, IDCANCEL};
        case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO: return {IDYES, IDNO};
        default: return {IDOK};
    }
}

int BoxEscapeButton(UINT Flags) {
    const std::vector<int> buttons = BoxButtons(Flags);
    if (buttons.back() == IDCANCEL) return IDCANCEL;
    return buttons.back();  // IDNO of MB_YESNO, IDOK of MB_OK
}

UINT BoxIcon(UINT Flags) {
    const UINT icon = Flags & kIconBits;
    return icon <= MB_ICONINFORMATION ? icon : 0;
}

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
    gPlatform.SinkAnswer = 0;
}

void PlatformTesting::AnswerDialogs(int Button) { gPlatform.SinkAnswer = Button; }

void PlatformTesting::OnRealDialog(std::function<void(const DialogRecord& Box)> Handler) {
    gPlatform.RealDialogHandler = std::move(Handler);
}
