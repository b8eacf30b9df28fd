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

// "teapot: Exception: text", with a count for a group's later errors: "(12 times)".
void WriteError(const std::string& Class, const std::string& Message, unsigned long Count) {
    const std::string text = Class + (Message.empty() ? "" : ": " + Message);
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

// Errors are grouped by where they escaped and their class: a scene that fails at every frame
// or tick fails from one place, whatever its message says (a frame number, a file name). The
// first error of a group gets its line on stderr in full, and the error box unless a box is open
// already, the program is ending (for a handler's error), or another group began with the same
// class and message. Every later error of the group never opens a box (it would come back at
// every frame or tick and lock the user out); they are counted, and stderr gets the count at 10,
// 100, 1000 ... and at the end, with the latest message.
void ReportError(const TErrorPlace& Place, const std::type_info& Class, const std::string& Message) {
    const std::string className = ClassName(Class);
    TErrorTally& tally = gPlatform.Errors[{static_cast<int>(Place.What), Place.Msg, className}];
    ++tally.Count;
    tally.Latest = Message;
    if (tally.Count == 1) {
        WriteError(className, Message, 1);
        tally.Written = 1;
        // A handler's box once the program is ending would close as it opens: its loops are
        // asked to end. The entry's errors come after the loop.
        const bool ending = gPlatform.Terminated && Place.What != TErrorPlace::Kind::Entry;
        const bool known = !gPlatform.FirstErrors.insert({className, Message}).second;
        if (gPlatform.BoxesOpen == 0 && !ending && !known)
            Present({DialogRecord::Kind::Error, Message, "", MB_OK}, nullptr);
        return;
    }
    if (!PowerOfTen(tally.Count)) return;
    WriteError(className, Message, tally.Count);
    tally.Written = tally.Count;
}

void EndErrorTally() {
    for (const auto& [group, tally] : gPlatform.Errors)
        if (tally.Count != tally.Written) WriteError(std::get<2>(group), tally.Latest, tally.Count);
    gPlatform.Errors.clear();
    gPlatform.FirstErrors.clear();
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
