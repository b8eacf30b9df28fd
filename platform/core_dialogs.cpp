// The dialogs without a window system: ShowMessage, MessageBox and the application's error
// box. A dialog goes to the tests' sink while one is set, else to the window system's box
// (qt_dialogs.cpp); with no runtime running, its text goes to stderr.
#include <cstdio>

#include "platform.h"
#include "platform_testing.h"
#include "state.h"

namespace {

using PlatformTesting::DialogRecord;

int Present(const DialogRecord& Box, HWND Owner) {
    if (gPlatform.DialogSink) {
        gPlatform.DialogSink->push_back(Box);
        return IDOK;
    }
    if (gPlatform.ShowBox) return gPlatform.ShowBox(Box, Owner);
    std::fprintf(stderr, "%s\n", Box.Text.c_str());
    return IDOK;
}

}  // namespace

void ShowMessage(const std::string& Text) { Present({DialogRecord::Kind::Message, Text, "", MB_OK}, nullptr); }

int MessageBox(HWND Owner, const std::string& Text, const std::string& Caption, UINT Flags) {
    return Present({DialogRecord::Kind::Box, Text, Caption, Flags}, Owner);
}

void TApplication::ShowException(const Exception& E) {
    Present({DialogRecord::Kind::Error, E.Message(), "", MB_OK}, nullptr);
}

void PlatformTesting::CaptureDialogs(std::vector<DialogRecord>* Sink) { gPlatform.DialogSink = Sink; }
