// The overlay's cost: the demo's form at its size, with three lines of text over the scene in
// one OverlayTextOut ("lines" as the argument), in three ("calls"), or without ("plain"), once its
// window is seen draws a few frames to settle and then the measured ones, back to back, in
// MeasuredFrames; the benchmark table counts their instructions under callgrind. Prints the
// client size and the frames measured.
#include <cstdio>
#include <string>

#include "Unit1.h"

namespace {
constexpr int kSettleFrames = 5;  // the first frames: the default hook, the text rasterised once
constexpr int kMeasuredFrames = 40;
constexpr unsigned kPollMs = 10;
}  // namespace

// Not inlined: callgrind collects inside this function alone.
__attribute__((noinline)) void MeasuredFrames(TForm1& Form) {
    for (int i = 0; i < kMeasuredFrames; ++i) Form.RenderFrame();
}

// The demo's form that measures itself once it is seen, then ends the program.
class TPlainForm1 : public TForm1 {
public:
    void Create(TComponent* Owner) override {
        TForm1::Create(Owner);
        auto* poll = new TTimer(this);
        poll->SetInterval(kPollMs);
        poll->OnTimer = [this, poll](TObject*) {
            if (!CanBeSeen()) return;
            poll->SetEnabled(false);
            for (int i = 0; i < kSettleFrames; ++i) RenderFrame();
            MeasuredFrames(*this);
            std::printf("%d %d %d\n", ClientWidth(), ClientHeight(), kMeasuredFrames);
            Application->Terminate();
        };
        poll->SetEnabled(true);
    }
};

const char* const kLines[] = {"Nefryt.bmp", "1024 trójkąty", "60,0 klatek/s"};
constexpr int kMargin = 8;

class TLinesForm1 : public TPlainForm1 {
public:
    void DrawOverlay() override {
        OverlayTextOut(kMargin, kMargin, std::string(kLines[0]) + "\n" + kLines[1] + "\n" + kLines[2]);
    }
};

class TCallsForm1 : public TPlainForm1 {
public:
    void DrawOverlay() override {
        const int line = OverlayTextHeight(kLines[0]);
        for (int i = 0; i < 3; ++i) OverlayTextOut(kMargin, kMargin + i * line, kLines[i]);
    }
};

TPlainForm1* PlainForm = nullptr;
TLinesForm1* LinesForm = nullptr;
TCallsForm1* CallsForm = nullptr;

int WinMain() {
    const std::string variant = ParamStr(1);
    if (variant == "lines") return RunProgram(LinesForm);
    if (variant == "calls") return RunProgram(CallsForm);
    return RunProgram(PlainForm);
}
