// The form's mouse and key-up events under real X input (xdotool, as a user's mouse and
// keyboard): each button pressed, moved and released with and without Shift, Ctrl and Alt,
// double clicks, the wheel with and without Handled, a drag out of the window, the events
// before the mouse camera, ObslugaMyszy off; under a window manager OnKeyUp and OnResize after
// its resize and maximise. Positions are device pixels: the program runs at scale 1 and 2.
#include <gtest/gtest.h>

#include <QWindow>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"

namespace {

// Keys and buttons of a shift state as letters: Shift, Ctrl, Alt, left, right, middle, double.
std::string Letters(TShiftState Shift) {
    std::string s;
    const std::pair<TShiftFlag, char> flags[] = {{TShiftFlag::ssShift, 'S'}, {TShiftFlag::ssCtrl, 'C'},
                                                 {TShiftFlag::ssAlt, 'A'},    {TShiftFlag::ssLeft, 'l'},
                                                 {TShiftFlag::ssRight, 'r'},  {TShiftFlag::ssMiddle, 'm'},
                                                 {TShiftFlag::ssDouble, 'd'}};
    for (const auto& [flag, letter] : flags)
        if (Shift.Contains(flag)) s += letter;
    return s.empty() ? "-" : s;
}

const char* ButtonName(TMouseButton Button) {
    switch (Button) {
        case TMouseButton::mbLeft: return "L";
        case TMouseButton::mbRight: return "R";
        case TMouseButton::mbMiddle: return "M";
    }
    return "?";
}

std::string At(int X, int Y) { return std::to_string(X) + "," + std::to_string(Y); }

// A form that writes down each event it gets, and what the camera was while it ran.
class TEventForm : public TProbeForm {
public:
    void Create(TComponent* Owner) override {
        TProbeForm::Create(Owner);
        OnMouseDown = [this](TObject*, TMouseButton B, TShiftState S, int X, int Y) {
            Events.push_back(std::string("down ") + ButtonName(B) + " " + Letters(S) + " " + At(X, Y));
        };
        OnMouseUp = [this](TObject*, TMouseButton B, TShiftState S, int X, int Y) {
            Events.push_back(std::string("up ") + ButtonName(B) + " " + Letters(S) + " " + At(X, Y));
        };
        OnMouseMove = [this](TObject*, TShiftState S, int X, int Y) {
            Events.push_back("move " + Letters(S) + " " + At(X, Y));
            DragPhiSeen.push_back(FDragPhi);
        };
        OnDblClick = [this](TObject*) { Events.push_back("dblclick"); };
        OnMouseWheel = [this](TObject*, TShiftState S, int Delta, int X, int Y, bool& Handled) {
            Events.push_back("wheel " + Letters(S) + " " + std::to_string(Delta) + " " + At(X, Y));
            Handled = TakeWheel;
        };
        OnKeyUp = [this](TObject*, WORD& Key, TShiftState S) {
            KeyUps.push_back(std::to_string(Key) + " " + Letters(S));
        };
        OnResize = [this](TObject*) { Events.push_back("resize " + At(ClientWidth(), ClientHeight())); };
    }
    std::vector<std::string> Events;  // the mouse's and OnResize's
    std::vector<std::string> KeyUps;
    std::vector<float> DragPhiSeen;
    bool TakeWheel = false;
};

void Xdotool(const std::string& Arguments) {
    ASSERT_EQ(std::system(("xdotool " + Arguments).c_str()), 0) << Arguments;
}

class MouseEventsTest : public testing::Test {
protected:
    void SetUp() override {
        PlatformTesting::CaptureDialogs(&Dialogs);
        Form = MakeForm<TEventForm>();
        Form->SetSwobodneObroty(false);
        Form->SetLeft(300);  // room on every side for a drag out of the window
        Form->SetTop(300);
        Form->Show();
        ASSERT_TRUE(WaitFor([&] { return Form->CanBeSeen(); }));
        ASSERT_TRUE(ResizeClient(*Form, 320, 240));
        PumpEvents(100);
    }
    void TearDown() override {
        Form.reset();
        EXPECT_TRUE(Dialogs.empty());
        PlatformTesting::CaptureDialogs(nullptr);
    }
    // The pointer to a client position in device pixels, which X's are; waits for its move.
    void MouseTo(int X, int Y) {
        QWindow* window = WindowOf(*Form);
        const qreal ratio = window->devicePixelRatio();
        const QPoint origin = window->mapToGlobal(QPoint(0, 0)) * ratio;
        Xdotool("mousemove " + std::to_string(origin.x() + X) + " " + std::to_string(origin.y() + Y));
    }
    // Moves the pointer during a drag and waits for its event, so that no move is merged with the next.
    void DragTo(int X, int Y, const std::string& Held) {
        MouseTo(X, Y);
        ASSERT_TRUE(WaitFor([&] { return !Form->Events.empty() && Form->Events.back() == "move " + Held + " " + At(X, Y); }));
    }
    // Waits until the last event is Last, then returns the events and forgets them.
    std::vector<std::string> EventsUntil(const std::string& Last) {
        WaitFor([&] { return !Form->Events.empty() && Form->Events.back() == Last; });
        PumpEvents(50);  // anything that would come after it
        return std::exchange(Form->Events, {});
    }

    std::vector<PlatformTesting::DialogRecord> Dialogs;
    FormPtr<TEventForm> Form;
};

using Events = std::vector<std::string>;

// Press, move and release of each button, with each modifier: the button and the keys in
// Shift, the pressed button among the held ones until its release, positions in device pixels.
TEST_F(MouseEventsTest, PressMoveAndReleaseOfEachButtonWithEachModifier) {
    struct Button {
        int X;
        const char* Name;
        char Held;
    };
    struct Modifier {
        const char* Key;
        const char* Letter;
    };
    const Button buttons[] = {{1, "L", 'l'}, {3, "R", 'r'}, {2, "M", 'm'}};
    const Modifier modifiers[] = {{"", ""}, {"shift", "S"}, {"ctrl", "C"}, {"alt", "A"}};
    int x = 21, y = 17;  // odd, and apart from case to case: never a double click
    for (const Button& b : buttons)
        for (const Modifier& m : modifiers) {
            SCOPED_TRACE(std::string(b.Name) + " with " + (*m.Key ? m.Key : "nothing"));
            x += 11;
            y += 7;
            MouseTo(x, y);
            EventsUntil("move - " + At(x, y));
            const std::string keys = m.Letter;
            if (*m.Key) Xdotool(std::string("keydown ") + m.Key);
            Xdotool("mousedown " + std::to_string(b.X));
            MouseTo(x + 9, y + 5);
            Xdotool("mouseup " + std::to_string(b.X));
            if (*m.Key) Xdotool(std::string("keyup ") + m.Key);
            const std::string none = keys.empty() ? "-" : keys;
            EXPECT_EQ(EventsUntil(std::string("up ") + b.Name + " " + none + " " + At(x + 9, y + 5)),
                      (Events{std::string("down ") + b.Name + " " + keys + b.Held + " " + At(x, y),
                              "move " + keys + b.Held + " " + At(x + 9, y + 5),
                              std::string("up ") + b.Name + " " + none + " " + At(x + 9, y + 5)}));
        }
}

// A double click gives, at its second press, OnDblClick (left button only) and OnMouseDown with
// ssDouble.
TEST_F(MouseEventsTest, DoubleClickOfEachButton) {
    struct Case {
        int X;
        const char* Name;
        char Held;
        bool DblClick;
    };
    int x = 40;
    for (const Case& c : {Case{1, "L", 'l', true}, Case{3, "R", 'r', false}, Case{2, "M", 'm', false}}) {
        SCOPED_TRACE(c.Name);
        x += 60;
        MouseTo(x, 100);
        EventsUntil("move - " + At(x, 100));
        Xdotool("click --repeat 2 --delay 80 " + std::to_string(c.X));
        const std::string down = std::string("down ") + c.Name + " " + c.Held + " " + At(x, 100);
        const std::string up = std::string("up ") + c.Name + " - " + At(x, 100);
        Events expected{down, up};
        if (c.DblClick) expected.push_back("dblclick");
        expected.insert(expected.end(), {std::string("down ") + c.Name + " " + c.Held + "d " + At(x, 100), up});
        WaitFor([&] { return Form->Events.size() >= expected.size(); });
        EXPECT_EQ(EventsUntil(up), expected);
    }
}

// Each notch of the wheel: its delta at the client position; the framework zooms unless the
// handler set Handled.
TEST_F(MouseEventsTest, WheelWithAndWithoutHandled) {
    MouseTo(123, 45);
    EventsUntil("move - " + At(123, 45));
    for (const bool take : {false, true}) {
        SCOPED_TRACE(take ? "handled" : "not handled");
        Form->TakeWheel = take;
        const float before = Form->Camera().R;
        Xdotool("click 4");
        EXPECT_EQ(EventsUntil("wheel - 120 " + At(123, 45)), Events{"wheel - 120 " + At(123, 45)});
        Xdotool("click 5");
        EXPECT_EQ(EventsUntil("wheel - -120 " + At(123, 45)), Events{"wheel - -120 " + At(123, 45)});
        if (take) {
            EXPECT_EQ(Form->Camera().R, before);
        } else {
            EXPECT_FLOAT_EQ(Form->Camera().R, before * 1.1f * 0.9f);
        }
    }
}

// A drag out of the window goes on with positions left of and above the client area, truly
// negative; the release comes there too.
TEST_F(MouseEventsTest, DragOutOfTheWindowGivesNegativePositions) {
    MouseTo(6, 4);
    EventsUntil("move - " + At(6, 4));
    Xdotool("mousedown 1");
    DragTo(-1, -1, "l");
    DragTo(-37, -15, "l");
    Xdotool("mouseup 1");
    EXPECT_EQ(EventsUntil("up L - " + At(-37, -15)),
              (Events{"down L l " + At(6, 4), "move l " + At(-1, -1), "move l " + At(-37, -15), "up L - " + At(-37, -15)}));
}

// The events run before the mouse camera: a move's handler sees the drag before that move's
// step, and the camera turns after it. With ObslugaMyszy off the events still come and the
// camera stays.
TEST_F(MouseEventsTest, EventsRunBeforeTheCameraWhichStopsOnlyWithMouseHandlingOff) {
    for (const bool camera : {true, false}) {
        SCOPED_TRACE(camera ? "mouse handling on" : "off");
        Form->SetObslugaMyszy(camera);
        const int x = camera ? 50 : 150;
        MouseTo(x, 60);
        EventsUntil("move - " + At(x, 60));
        Form->DragPhiSeen.clear();
        Xdotool("mousedown 1");
        DragTo(x + 25, 60, "l");  // 5 degrees
        DragTo(x + 50, 60, "l");  // 10 degrees
        EXPECT_EQ(Form->DragPhiSeen, (std::vector<float>{0, camera ? 5.0f : 0.0f}));
        EXPECT_EQ(Form->FDragPhi, camera ? 10.0f : 0.0f);
        Xdotool("mouseup 1");
        EventsUntil("up L - " + At(x + 50, 60));
        EXPECT_EQ(Form->Camera().Phi, camera ? 10.0f : 0.0f);
        Form->SetCamera({10, 0, 0, 0, 0});
    }
}

// --- under a window manager ---

// A key's release reaches OnKeyUp with its code and the keys held.
TEST_F(MouseEventsTest, WindowManagerKeyUpCarriesTheCodeAndShift) {
    const std::string id = std::to_string(WindowOf(*Form)->winId());
    Xdotool("windowactivate --sync " + id);
    MouseTo(100, 100);
    PumpEvents(200);
    Xdotool("keydown shift key a keyup shift key b");
    ASSERT_TRUE(WaitFor([&] { return !Form->KeyUps.empty() && Form->KeyUps.back() == "66 -"; }))
        << testing::PrintToString(Form->KeyUps);
    // The Shift key's own release comes between them, whatever state it reports.
    const std::vector<std::string>& ups = Form->KeyUps;
    ASSERT_EQ(ups.size(), 3u) << testing::PrintToString(ups);
    EXPECT_EQ(ups[0], "65 S");
    EXPECT_EQ(ups[1].substr(0, 3), "16 ");
}

// OnResize follows the window manager's resize and its maximise with the new client size.
TEST_F(MouseEventsTest, WindowManagerResizeAndMaximiseRunOnResize) {
    QWindow* window = WindowOf(*Form);
    const qreal ratio = window->devicePixelRatio();
    Form->Events.clear();
    Xdotool("windowsize --sync " + std::to_string(window->winId()) + " " + std::to_string(qRound(280 * ratio)) + " " +
            std::to_string(qRound(200 * ratio)));
    const std::string resized = "resize " + At(qRound(280 * ratio), qRound(200 * ratio));
    EXPECT_TRUE(WaitFor([&] { return !Form->Events.empty() && Form->Events.back() == resized; }))
        << (Form->Events.empty() ? "no resize" : Form->Events.back());
    // A double click on the title bar: openbox maximises.
    MouseTo(40, -8);
    Xdotool("click --repeat 2 --delay 80 1");
    ASSERT_TRUE(WaitFor([&] { return (window->windowStates() & Qt::WindowMaximized) && Form->ClientWidth() > 600; }))
        << window->windowStates() << " " << Form->ClientWidth();
    ASSERT_TRUE(WaitFor([&] { return Form->Events.back() == "resize " + At(Form->ClientWidth(), Form->ClientHeight()); }))
        << Form->Events.back();
}

}  // namespace
