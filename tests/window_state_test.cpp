// ShowWindow's own maximise and restore reach the form as size messages alone: WM_SYSCOMMAND
// is for the user's own, through the window manager or the compositor (the end-to-end tests
// press those). Runs under openbox on X11 and under a headless weston.
#include <gtest/gtest.h>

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

    const struct {
        int Command;
        WPARAM Kind;
    } steps[] = {{SW_SHOWMAXIMIZED, SIZE_MAXIMIZED}, {SW_RESTORE, SIZE_RESTORED},
                 {SW_SHOWMAXIMIZED, SIZE_MAXIMIZED}, {SW_RESTORE, SIZE_RESTORED}};
    // The kind of the last size message since the messages were cleared, if one came.
    const auto lastSize = [&]() -> std::optional<UINT> {
        const auto sizes = form->Only(WM_SIZE);
        if (sizes.empty()) return std::nullopt;
        return sizes.back();
    };
    for (const auto& step : steps) {
        form->Messages.clear();
        ShowWindow(form->Handle(), step.Command);
        EXPECT_TRUE(WaitFor([&] { return lastSize() == step.Kind; })) << "command " << step.Command;
        // What the window system sends after the change comes within this time.
        PumpEvents(300);
        EXPECT_TRUE(form->Only(WM_SYSCOMMAND).empty()) << "command " << step.Command;
        EXPECT_EQ(lastSize(), step.Kind) << "command " << step.Command;
    }
}

}  // namespace
