// The client size in device pixels: a form's own size as it stays through showing, maximising,
// restoring and showing again, at the pixel ratio the program runs with (QT_SCALE_FACTOR), and
// the size message that follows a change of the ratio. Runs on X11 under openbox and under
// headless weston at QT_SCALE_FACTOR 1, 1.5, 2 and 3.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QWindow>
#include <cmath>
#include <optional>

#include "TestSupport.h"

namespace {

// A form that asks for 1280 x 960 device pixels in its construction steps.
class TSizedForm : public TRecording<TProbeForm> {
public:
    void Create(TComponent* Owner) override {
        TRecording<TProbeForm>::Create(Owner);
        SetClientWidth(1280);
        SetClientHeight(960);
    }
};

struct TDeviceSize {
    int Width, Height;
    bool operator==(const TDeviceSize& O) const { return Width == O.Width && Height == O.Height; }
    bool operator!=(const TDeviceSize& O) const { return !(*this == O); }
};
std::ostream& operator<<(std::ostream& Out, const TDeviceSize& S) { return Out << S.Width << " x " << S.Height; }

// What the form gets for 1280 x 960 at each ratio: a window is whole logical pixels, so at 3 the
// nearest width is 427 of them.
struct TRatioRow {
    double Ratio;
    TDeviceSize Expected;
};
constexpr TRatioRow kRows[] = {{1, {1280, 960}}, {1.5, {1280, 960}}, {2, {1280, 960}}, {3, {1281, 960}}};

std::optional<TDeviceSize> LastSizeMessage(const std::vector<TMessage>& Messages) {
    std::optional<TDeviceSize> last;
    for (const TMessage& m : Messages)
        if (m.Msg == WM_SIZE) last = TDeviceSize{int(m.LParam & 0xFFFF), int((m.LParam >> 16) & 0xFFFF)};
    return last;
}

// A PNG's size from its header chunk.
TDeviceSize PngSize(const QString& Path) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly)) return {0, 0};
    const QByteArray head = file.read(24);
    if (head.size() < 24) return {0, 0};
    const auto word = [&](int At) {
        return int((uchar(head[At]) << 24) | (uchar(head[At + 1]) << 16) | (uchar(head[At + 2]) << 8) | uchar(head[At + 3]));
    };
    return {word(16), word(20)};
}

// Everything that follows the client size: the size itself, the last size message, the viewport
// and the saved frame.
void ExpectClientSize(TSizedForm& Form, const TDeviceSize& Expected, const char* Moment) {
    SCOPED_TRACE(Moment);
    EXPECT_EQ((TDeviceSize{Form.ClientWidth(), Form.ClientHeight()}), Expected);
    EXPECT_EQ(LastSizeMessage(Form.Messages), Expected);
    MakeOwnContextCurrent(Form.FDC);
    const auto viewport = GetFloat4(GL_VIEWPORT);
    EXPECT_EQ((TDeviceSize{int(viewport[2]), int(viewport[3])}), Expected);
    const QString png = QDir::temp().filePath(QString("client-size-%1.png").arg(QCoreApplication::applicationPid()));
    Form.SaveFrame(png.toStdString());
    EXPECT_EQ(PngSize(png), Expected);
    QFile::remove(png);
}

TEST(ClientSize, AFormsOwnSizeStaysThroughShowingMaximisingAndShowingAgain) {
    auto form = MakeForm<TSizedForm>();
    const TRatioRow* row = nullptr;
    for (const TRatioRow& r : kRows)
        if (std::abs(r.Ratio - form->DevicePixelRatio()) < 1e-6) row = &r;
    ASSERT_NE(row, nullptr) << "no row for the ratio " << form->DevicePixelRatio();
    // Shown and drawn once, after what the window system sends at the first showing.
    const auto showAndSettle = [&] {
        form->Show();
        ASSERT_TRUE(WaitFor([&] { return form->CanBeSeen(); }));
        PumpEvents(500);
    };
    showAndSettle();
    ExpectClientSize(*form, row->Expected, "shown");

    // The kind of the last size message.
    const auto lastKind = [&]() -> std::optional<UINT> {
        const auto kinds = form->Only(WM_SIZE);
        if (kinds.empty()) return std::nullopt;
        return kinds.back();
    };
    ShowWindow(form->Handle(), SW_SHOWMAXIMIZED);
    ASSERT_TRUE(WaitFor([&] { return lastKind() == SIZE_MAXIMIZED; }));
    ShowWindow(form->Handle(), SW_RESTORE);
    ASSERT_TRUE(WaitFor([&] { return lastKind() == SIZE_RESTORED; }));
    PumpEvents(500);
    ExpectClientSize(*form, row->Expected, "maximised and restored");

    WindowOf(*form)->hide();
    PumpEvents(200);
    showAndSettle();
    ExpectClientSize(*form, row->Expected, "hidden and shown again");
}

// What Qt sends when the ratio changes while the logical size stays: DevicePixelRatioChange
// (Qt 6.6 and later; a move to another screen adds screenChanged), screenChanged alone on 6.4.
void SendRatioChange(QWindow* Window) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    QEvent change(QEvent::DevicePixelRatioChange);
    QCoreApplication::sendEvent(Window, &change);
#endif
    emit Window->screenChanged(Window->screen());
}

TEST(ClientSize, ARatioChangeBringsOneSizeMessageWithTheNewDeviceSize) {
    auto form = MakeForm<TRecording<TProbeForm>>();
    form->Show();
    ASSERT_TRUE(WaitFor([&] { return form->CanBeSeen(); }));
    PumpEvents(300);
    QWindow* window = WindowOf(*form);
    const double ratio = form->DevicePixelRatio();
    const TDeviceSize before{form->ClientWidth(), form->ClientHeight()};

    form->Messages.clear();
    PlatformTesting::SetDevicePixelRatio(form->Handle(), ratio * 2);
    SendRatioChange(window);
    const TDeviceSize doubled{int(std::lround(window->width() * ratio * 2)), int(std::lround(window->height() * ratio * 2))};
    ASSERT_EQ(form->Only(WM_SIZE).size(), 1u);
    EXPECT_EQ(LastSizeMessage(form->Messages), doubled);
    EXPECT_NE(doubled, before);

    form->Messages.clear();
    const int frames = form->Frames;
    PlatformTesting::SetDevicePixelRatio(form->Handle(), ratio * 2);
    SendRatioChange(window);
    PumpEvents(100);
    EXPECT_TRUE(form->Only(WM_SIZE).empty()) << "a size message without a new size";
    EXPECT_EQ(form->Frames, frames) << "a frame without a new size";
}

}  // namespace
