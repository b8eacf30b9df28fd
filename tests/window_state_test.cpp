// ShowWindow's own maximise and restore reach the form as size messages alone: WM_SYSCOMMAND
// is for the user's own, through the window manager or the compositor (the end-to-end tests
// press those). Each draws the frames of its size message and of its expose, no more. Runs
// under openbox on X11 and under a headless weston.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWindow>
#include <optional>

#include "TestSupport.h"

namespace {

TEST(WindowState, ShowWindowsOwnChangesComeAsSizeMessagesOnly) {
    // A form that draws: a Wayland compositor applies a new state with the frame drawn for it.
    auto form = MakeForm<TRecording<TProbeForm>>();
    form->Show();
    ASSERT_TRUE(WaitFor([&] { return WindowOf(*form)->isExposed(); }));
    ASSERT_TRUE(ResizeClient(*form, 400, 300));

    // The X server may send the grown area of a maximised window in two exposes.
    const int maximisePaints = QGuiApplication::platformName() == QLatin1String("xcb") ? 2 : 1;
    const struct {
        int Command;
        WPARAM Kind;
        int MostPaints;
    } steps[] = {{SW_SHOWMAXIMIZED, SIZE_MAXIMIZED, maximisePaints}, {SW_RESTORE, SIZE_RESTORED, 1},
                 {SW_SHOWMAXIMIZED, SIZE_MAXIMIZED, maximisePaints}, {SW_RESTORE, SIZE_RESTORED, 1}};
    // The kind of the last size message since the messages were cleared, if one came.
    const auto lastSize = [&]() -> std::optional<UINT> {
        const auto sizes = form->Only(WM_SIZE);
        if (sizes.empty()) return std::nullopt;
        return sizes.back();
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << "command " << step.Command);
        form->Messages.clear();
        const int frames = form->Frames;
        ShowWindow(form->Handle(), step.Command);
        EXPECT_TRUE(WaitFor([&] { return lastSize() == step.Kind; }));
        // What the window system sends after the change comes within this time.
        PumpEvents(300);
        EXPECT_TRUE(form->Only(WM_SYSCOMMAND).empty());
        EXPECT_EQ(lastSize(), step.Kind);
        // One frame for the size message, one for each paint: one paint, or two exposes.
        const int sizes = static_cast<int>(form->Only(WM_SIZE).size());
        const int paints = static_cast<int>(form->Only(WM_PAINT).size());
        EXPECT_EQ(sizes, 1);
        EXPECT_GE(paints, 1);
        EXPECT_LE(paints, step.MostPaints);
        EXPECT_EQ(form->Frames - frames, sizes + paints);
    }
}

}  // namespace
