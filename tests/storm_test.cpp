// A storm of random window messages and keys on the teapot form, with a fixed seed: nothing
// crashes, and once every state the messages can change is put back to a fresh form's values,
// the form draws the same frame as a fresh form. KALVO_STORM_MESSAGES sets the count.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>
#include <vector>

#include "TestSupport.h"
#include "Unit1.h"

namespace {

constexpr int kWidth = 96, kHeight = 72;  // small: thousands of frames stay quick
constexpr int kDefaultMessages = 5000;
constexpr unsigned kSeed = 13;
constexpr int kMessagesBetweenTicks = 500;  // the event loop runs now and then: the spin ticks

constexpr GLenum kSmoothing[] = {GL_POINT_SMOOTH, GL_LINE_SMOOTH, GL_POLYGON_SMOOTH};

// Every state that messages and keys can change.
struct FormState {
    float Camera[5], Drag[4], Speed[2];
    int32_t Mouse[4];
    bool Spinning, Maximized, Fog, Room, Texturing, Blend;
    std::array<bool, 8> Lights;
    std::array<bool, 3> Smoothing;
    float Ambient;
};

// The teapot form, its last frame kept, its state read and put back.
class TStormForm : public TForm1 {
public:
    void RenderFrame() override {
        TForm1::RenderFrame();
        Frame.resize(size_t{kWidth} * kHeight * 3);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, Frame.data());
    }

    FormState State() const {
        FormState s{{FCameraPhi, FCameraTheta, FCameraX, FCameraY, FCameraR},
                    {FDragPhi, FDragTheta, FDragX, FDragY},
                    {FSpeedPhi, FSpeedTheta},
                    {FMouseDownX, FMouseDownY, FLastMouseX, FLastMouseY},
                    FTimer->Enabled(), FMaximized, Mgla(), NieruchomyPokoj(), Teksturowanie(),
                    glIsEnabled(GL_BLEND) == GL_TRUE, {}, {}, NatezenieSwiatlaOtoczenia()};
        for (GLenum i = 0; i < 8; ++i) s.Lights[i] = glIsEnabled(GL_LIGHT0 + i);
        for (size_t i = 0; i < 3; ++i) s.Smoothing[i] = glIsEnabled(kSmoothing[i]);
        return s;
    }

    // The camera first and a frame, so that the lighting set-up that the ambient setter runs
    // places the lights under the same matrix as in a fresh form; the switches after it.
    void Restore(const FormState& S) {
        FCameraPhi = S.Camera[0], FCameraTheta = S.Camera[1], FCameraX = S.Camera[2], FCameraY = S.Camera[3];
        FCameraR = S.Camera[4];
        FDragPhi = S.Drag[0], FDragTheta = S.Drag[1], FDragX = S.Drag[2], FDragY = S.Drag[3];
        FSpeedPhi = S.Speed[0], FSpeedTheta = S.Speed[1];
        FMouseDownX = S.Mouse[0], FMouseDownY = S.Mouse[1], FLastMouseX = S.Mouse[2], FLastMouseY = S.Mouse[3];
        FTimer->SetEnabled(S.Spinning);
        FMaximized = S.Maximized;
        RenderFrame();
        SetNatezenieSwiatlaOtoczenia(S.Ambient);
        SetMgla(S.Fog);
        SetNieruchomyPokoj(S.Room);
        SetTeksturowanie(S.Texturing);
        auto set = [](GLenum Capability, bool On) { On ? glEnable(Capability) : glDisable(Capability); };
        set(GL_BLEND, S.Blend);
        for (GLenum i = 0; i < 8; ++i) set(GL_LIGHT0 + i, S.Lights[i]);
        for (size_t i = 0; i < 3; ++i) set(kSmoothing[i], S.Smoothing[i]);
    }

    void StopSpin() { FTimer->SetEnabled(false); }
    std::vector<uint8_t> Frame;
};

class MessageStorm : public testing::Test {
protected:
    void SetUp() override { PlatformTesting::CaptureDialogs(&FDialogs); }
    void TearDown() override { PlatformTesting::CaptureDialogs(nullptr); }

    // A shown teapot form of the storm's size, its spin stopped so that frames compare.
    FormPtr<TStormForm> NewForm() {
        auto form = MakeForm<TStormForm>();
        form->StopSpin();
        form->Show();
        EXPECT_TRUE(ResizeClient(*form, kWidth, kHeight));
        return form;
    }
    std::vector<PlatformTesting::DialogRecord> FDialogs;
};

// Keys that maximise (Enter), close (Esc) or open the about box (F1) stay out of the storm.
bool LeftOut(UINT Message, WPARAM WParam) {
    if (Message == WM_CLOSE) return true;
    const bool key = Message >= WM_KEYDOWN && Message <= WM_KEYDOWN + 9;
    const WORD code = LoWord(WParam);
    return key && (code == VK_RETURN || code == VK_ESCAPE || code == VK_F1);
}

TEST_F(MessageStorm, RandomMessagesLeaveNothingAFreshStateDoesNotReset) {
    const char* count = std::getenv("KALVO_STORM_MESSAGES");
    const int messages = count ? std::atoi(count) : kDefaultMessages;

    auto fresh = NewForm();
    const FormState initial = fresh->State();
    fresh->RenderFrame();
    const std::vector<uint8_t> freshFrame = fresh->Frame;
    // A frame of one colour would compare equal whatever the state: the teapot must show.
    ASSERT_NE(std::count(freshFrame.begin(), freshFrame.end(), freshFrame[0]), std::ptrdiff_t(freshFrame.size()));
    fresh.reset();

    auto form = NewForm();
    std::mt19937 random(kSeed);
    auto pick = [&](uint32_t Below) { return static_cast<uint32_t>(random() % Below); };
    const UINT handled[] = {WM_SIZE,        WM_SIZING,        WM_PAINT,       WM_KEYDOWN,      WM_KEYUP,
                            WM_SYSCOMMAND,  WM_MOUSEMOVE,     WM_MOUSEMOVE,   WM_MOUSEMOVE,    WM_LBUTTONDOWN,
                            WM_LBUTTONUP,   WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP,    WM_RBUTTONDBLCLK,
                            WM_MBUTTONDOWN, WM_MBUTTONUP,     WM_MOUSEWHEEL,  WM_KEYDOWN + 4,  WM_KEYDOWN + 5};
    const WPARAM buttons[] = {0, MK_LBUTTON, MK_RBUTTON, MK_LBUTTON | MK_SHIFT, MK_LBUTTON | MK_RBUTTON, MK_MBUTTON};
    const WPARAM commands[] = {SC_MAXIMIZE, SC_RESTORE, SC_MINIMIZE};
    int sent = 0;
    while (sent < messages) {
        if (pick(4) == 0) {  // a key with a random shift state, straight to the key handler
            WORD key = static_cast<WORD>(pick(256));
            TShiftState shift;
            for (unsigned flag = 0; flag <= static_cast<unsigned>(TShiftFlag::ssDouble); ++flag)
                if (pick(4) == 0) shift << static_cast<TShiftFlag>(flag);
            form->FormKeyDown(form.get(), key, shift);
            ++sent;
            continue;
        }
        // A message the form handles (mostly) or any number, with any or a likely wParam.
        const UINT number = pick(8) == 0 ? pick(0x10000) : handled[pick(std::size(handled))];
        WPARAM wParam = static_cast<WPARAM>(random());
        if (number >= WM_MOUSEMOVE && number <= WM_MBUTTONDBLCLK && pick(4) != 0)
            wParam = buttons[pick(std::size(buttons))];
        if (number == WM_SYSCOMMAND && pick(2) == 0) wParam = commands[pick(std::size(commands))];
        if (number >= WM_KEYDOWN && number <= WM_KEYDOWN + 9 && pick(2) == 0) wParam = pick(256);
        if (number == WM_MOUSEWHEEL && pick(2) == 0) wParam = (pick(2) ? 120u : 0xFF88u) << 16;
        // Mostly positions near the window, at times any bits at all.
        const LPARAM lParam = pick(4) == 0 ? static_cast<LPARAM>(random())
                                           : MakeLParam(static_cast<int>(pick(400)) - 100,
                                                        static_cast<int>(pick(400)) - 100);
        if (LeftOut(number, wParam)) continue;
        TMessage message = Msg(number, wParam, lParam);
        form->WndProc(message);
        if (++sent % kMessagesBetweenTicks == 0) PumpEvents(20);
    }
    EXPECT_TRUE(FDialogs.empty()) << FDialogs.front().Text;

    form->Restore(initial);
    form->RenderFrame();
    EXPECT_TRUE(form->Frame == freshFrame) << "after " << messages << " messages";
}

}  // namespace
