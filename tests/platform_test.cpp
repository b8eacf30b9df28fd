// The platform layer with its application object: the translation of real Qt events (keys,
// mouse, wheel, close) into the window messages a form receives, a resource's frame, the timer
// and the exception reporter. The helpers that need no window system are in sysutils_test.cpp.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>

#include "TestSupport.h"

// --- event translation ---

struct KeyCase;

// Gives a test its own form and feeds Qt events to that form's window. Results are read in two
// places: the window messages the form recorded in Messages, and the keys and shift states its
// OnKeyDown handler stored here.
class EventTranslation : public testing::Test {
protected:
    void SetUp() override {
        Form = MakeForm<TRecordingForm>();
        Window = WindowOf(*Form);
        // Key comes by reference and the handler could change it. It is only read here, so the
        // form goes on with the code it had.
        Form->OnKeyDown = [this](TObject*, WORD& Key, TShiftState Shift) {
            KeyDowns.push_back(Key);
            Shifts.push_back(Shift);
        };
        // Drops whatever was recorded while the form was being made, so that tests can count and
        // index from zero.
        Form->Messages.clear();
    }
    // sendEvent runs the handlers before it returns, so results can be checked on the next line.
    // It does not take ownership, which is why a temporary event will do; postEvent would need one
    // on the heap.
    void Send(QEvent&& Event) { QCoreApplication::sendEvent(Window, &Event); }
    // Presses and lets go the key, checks its two messages and the form's key event.
    void PressAndRelease(const KeyCase& c, const std::string& Layout);

    FormPtr<TRecordingForm> Form;
    // Null until SetUp has made the form, and the target of what Send delivers.
    QWindow* Window = nullptr;
    // Filled together with Shifts, so equal indexes mean the same key press. PressAndRelease
    // clears this one alone, so the pairing holds only in a test that does not call it.
    std::vector<WORD> KeyDowns;
    std::vector<TShiftState> Shifts;
};

// One key press as Qt reports it, with the message and code the form must get. The last two fields
// have defaults, so rows for ordinary keys leave them out.
struct KeyCase {
    // An int and not Qt::Key, because some layouts give plain Unicode values that have no name in
    // that enum.
    int Key;
    Qt::KeyboardModifiers Modifiers;
    quint32 Scan;  // X keycode
    // Expected twice: as the WParam of the key-down message and as the Key of the form's
    // OnKeyDown.
    WORD Vk;
    UINT Msg = WM_KEYDOWN;  // with Alt held and Ctrl not: WM_SYSKEYDOWN
    bool AltGr = false;     // pressed while AltGr is held, which Qt shows in no modifier
};

// The press and the release of AltGr must carry the same keycode to be one key.
constexpr quint32 kScanAltGr = 108;

// Sends one press and one release and expects exactly two messages and one OnKeyDown call. For an
// AltGr case the AltGr press comes before the records are cleared and its release after the
// checks, so neither is counted.
void EventTranslation::PressAndRelease(const KeyCase& c, const std::string& Layout) {
    // Many rows share the checks below, so the text names the layout, key and keycode of the one
    // that failed.
    const std::string where = Layout + " key " + std::to_string(c.Key) + " at " + std::to_string(c.Scan);
    if (c.AltGr) Send(QKeyEvent(QEvent::KeyPress, Qt::Key_AltGr, Qt::NoModifier, kScanAltGr, 0, 0));
    // Has to follow the AltGr press above, whose own message and key event would otherwise be
    // counted with the key under test.
    Form->Messages.clear();
    KeyDowns.clear();
    Send(QKeyEvent(QEvent::KeyPress, c.Key, c.Modifiers, c.Scan, 0, 0));
    Send(QKeyEvent(QEvent::KeyRelease, c.Key, c.Modifiers, c.Scan, 0, 0));
    // The release must be of the same kind as the press: WM_SYSKEYDOWN pairs with WM_SYSKEYUP,
    // WM_KEYDOWN with WM_KEYUP.
    const UINT up = c.Msg == WM_SYSKEYDOWN ? WM_SYSKEYUP : WM_KEYUP;
    // An ASSERT because the lines below index both messages. It returns from this helper only, so
    // the caller's loop goes on with the next case.
    ASSERT_EQ(Form->Messages.size(), 2u) << where;
    EXPECT_EQ(Form->Messages[0].Msg, c.Msg) << where;
    EXPECT_EQ(Form->Messages[0].WParam, c.Vk) << where;
    EXPECT_EQ(Form->Messages[1].Msg, up) << where;
    // The braces make a list of one element, not a vector of Vk elements. One entry also proves
    // that the release raised no key-down event.
    EXPECT_EQ(KeyDowns, std::vector<WORD>{c.Vk}) << where << ": the form's key event, system keys too";
    // Let go only now, so that the next case starts without Ctrl and Alt in force.
    if (c.AltGr) Send(QKeyEvent(QEvent::KeyRelease, Qt::Key_AltGr, Qt::NoModifier, kScanAltGr, 0, 0));
}

TEST_F(EventTranslation, KeysBecomeVirtualKeyCodes) {
    // The same symbol can need different codes: Key_1 at keycode 10 is '1', but with the keypad
    // modifier at 87 it is VK_NUMPAD0 + 1. Alt alone turns the message into WM_SYSKEYDOWN; Alt
    // with Ctrl, or AltGr, leaves it WM_KEYDOWN.
    const KeyCase cases[] = {
        {Qt::Key_A, Qt::NoModifier, 38, 'A'},
        {Qt::Key_A, Qt::ShiftModifier, 38, 'A'},  // Caps Lock or Shift: the same code
        {Qt::Key_Q, Qt::NoModifier, 24, 'Q'},
        {Qt::Key_1, Qt::NoModifier, 10, '1'},
        {Qt::Key_Exclam, Qt::ShiftModifier, 10, '1'},  // shifted main-row digit, by position
        {Qt::Key_0, Qt::NoModifier, 19, '0'},
        {Qt::Key_7, Qt::NoModifier, 16, '7'},
        {Qt::Key_1, Qt::KeypadModifier, 87, VK_NUMPAD0 + 1},
        {Qt::Key_Minus, Qt::NoModifier, 20, VK_OEM_MINUS},
        {Qt::Key_Underscore, Qt::ShiftModifier, 20, VK_OEM_MINUS},
        {Qt::Key_Equal, Qt::NoModifier, 21, VK_OEM_PLUS},
        {Qt::Key_Plus, Qt::ShiftModifier, 21, VK_OEM_PLUS},
        {Qt::Key_Plus, Qt::KeypadModifier, 86, VK_ADD},
        {Qt::Key_Minus, Qt::KeypadModifier, 82, VK_SUBTRACT},
        {Qt::Key_Period, Qt::KeypadModifier, 91, VK_DECIMAL},
        {Qt::Key_F1, Qt::NoModifier, 67, VK_F1},
        {Qt::Key_F5, Qt::NoModifier, 71, VK_F5},
        {Qt::Key_F12, Qt::NoModifier, 96, VK_F12},
        {Qt::Key_Return, Qt::NoModifier, 36, VK_RETURN},
        {Qt::Key_Enter, Qt::KeypadModifier, 104, VK_RETURN},
        {Qt::Key_Escape, Qt::NoModifier, 9, VK_ESCAPE},
        {Qt::Key_Left, Qt::NoModifier, 113, VK_LEFT},
        {Qt::Key_Up, Qt::NoModifier, 111, VK_UP},
        {Qt::Key_Right, Qt::NoModifier, 114, VK_RIGHT},
        {Qt::Key_Down, Qt::NoModifier, 116, VK_DOWN},
        {Qt::Key_Return, Qt::AltModifier, 36, VK_RETURN, WM_SYSKEYDOWN},
        {Qt::Key_Escape, Qt::AltModifier, 9, VK_ESCAPE, WM_SYSKEYDOWN},
        {Qt::Key_F1, Qt::AltModifier, 67, VK_F1, WM_SYSKEYDOWN},
        {Qt::Key_1, Qt::AltModifier, 10, '1', WM_SYSKEYDOWN},
        {Qt::Key_A, Qt::AltModifier | Qt::ShiftModifier, 38, 'A', WM_SYSKEYDOWN},
        {Qt::Key_Return, Qt::AltModifier | Qt::ControlModifier, 36, VK_RETURN, WM_KEYDOWN},
        {Qt::Key_Exclam, Qt::NoModifier, 10, '1', WM_KEYDOWN, true},  // AltGr is Ctrl+Alt
        {Qt::Key_Return, Qt::NoModifier, 36, VK_RETURN, WM_KEYDOWN, true},
    };
    for (const KeyCase& c : cases) PressAndRelease(c, "");
}

// What X layouts (and a virtual keyboard's own keymap) give for a key: Qt's key for its symbol,
// in upper case (Unicode beyond Latin-1), at its X keycode. A digit or a letter goes by its
// symbol; any other main-row key by its place, as on a US keyboard.
TEST_F(EventTranslation, DigitsAndLettersGoBySymbolOtherMainRowKeysByPlace) {
    constexpr int kCapitalACaron = 0x010C, kCapitalAOgonek = 0x0104, kCapitalECaron = 0x011A,
                  kCapitalLStroke = 0x0141, kCapitalURing = 0x016E, kCapitalUOgonek = 0x0172,
                  kCapitalZDot = 0x017B, kCapitalZCaron = 0x017D;
    const std::pair<const char*, std::vector<KeyCase>> layouts[] = {
        {"us",
         {{Qt::Key_2, Qt::NoModifier, 11, '2'},
          {Qt::Key_At, Qt::ShiftModifier, 11, '2'},
          {Qt::Key_BracketLeft, Qt::NoModifier, 34, 219},
          {Qt::Key_BraceLeft, Qt::ShiftModifier, 34, 219},
          {Qt::Key_Semicolon, Qt::NoModifier, 47, 186},
          {Qt::Key_M, Qt::NoModifier, 58, 'M'}}},
        {"fr",
         {{Qt::Key_Ampersand, Qt::NoModifier, 10, '1'},
          {Qt::Key_1, Qt::ShiftModifier, 10, '1'},
          {Qt::Key_Eacute, Qt::NoModifier, 11, '2'},
          {Qt::Key_Minus, Qt::NoModifier, 15, '6'},
          {Qt::Key_Underscore, Qt::NoModifier, 17, '8'},
          {Qt::Key_Ccedilla, Qt::NoModifier, 18, '9'},
          {Qt::Key_Agrave, Qt::NoModifier, 19, '0'},
          {Qt::Key_ParenRight, Qt::NoModifier, 20, VK_OEM_MINUS},
          {Qt::Key_Equal, Qt::NoModifier, 21, VK_OEM_PLUS},
          {Qt::Key_A, Qt::NoModifier, 24, 'A'},
          {Qt::Key_Dollar, Qt::NoModifier, 35, 221},
          {Qt::Key_M, Qt::NoModifier, 47, 'M'},
          {Qt::Key_Semicolon, Qt::NoModifier, 59, 188}}},
        {"pl",
         {{Qt::Key_1, Qt::NoModifier, 10, '1'},
          {Qt::Key_Exclam, Qt::ShiftModifier, 10, '1'},
          {Qt::Key_Minus, Qt::NoModifier, 20, VK_OEM_MINUS},
          {Qt::Key_Y, Qt::NoModifier, 29, 'Y'}}},
        {"pl(qwertz)",
         {{Qt::Key_Plus, Qt::NoModifier, 20, VK_OEM_MINUS},
          {Qt::Key_Z, Qt::NoModifier, 29, 'Z'},
          {kCapitalZDot, Qt::NoModifier, 34, 219},
          {kCapitalLStroke, Qt::NoModifier, 47, 186}}},
        {"cz",
         {{Qt::Key_Plus, Qt::NoModifier, 10, '1'},
          {kCapitalECaron, Qt::NoModifier, 11, '2'},
          {Qt::Key_2, Qt::ShiftModifier, 11, '2'},
          {Qt::Key_Yacute, Qt::NoModifier, 16, '7'},
          {Qt::Key_Iacute, Qt::NoModifier, 18, '9'},
          {Qt::Key_Eacute, Qt::NoModifier, 19, '0'},
          {Qt::Key_Equal, Qt::NoModifier, 20, VK_OEM_MINUS},
          {Qt::Key_Uacute, Qt::NoModifier, 34, 219},
          {kCapitalURing, Qt::NoModifier, 47, 186}}},
        {"lt",
         {{kCapitalAOgonek, Qt::NoModifier, 10, '1'},
          {kCapitalACaron, Qt::NoModifier, 11, '2'},
          {kCapitalUOgonek, Qt::NoModifier, 16, '7'},
          {kCapitalZCaron, Qt::NoModifier, 21, VK_OEM_PLUS}}},
        // A virtual keyboard's keymap, as wtype uploads it: what it types, from keycode 9 on.
        {"virtual",
         {{Qt::Key_T, Qt::NoModifier, 9, 'T'},
          {Qt::Key_N, Qt::NoModifier, 10, 'N'},
          {Qt::Key_E, Qt::ShiftModifier, 11, 'E'},
          {Qt::Key_7, Qt::NoModifier, 12, '7'},
          {Qt::Key_S, Qt::NoModifier, 19, 'S'},
          {Qt::Key_X, Qt::NoModifier, 20, 'X'},
          {Qt::Key_Y, Qt::NoModifier, 21, 'Y'},
          {Qt::Key_K, Qt::NoModifier, 34, 'K'},
          {Qt::Key_3, Qt::NoModifier, 38, '3'},
          {Qt::Key_L, Qt::NoModifier, 47, 'L'}}},
    };
    for (const auto& [layout, cases] : layouts)
        for (const KeyCase& c : cases) PressAndRelease(c, layout);
}

// Sends eight events, of which seven are presses; only AltGr is ever released. The seven recorded
// keys and shift states are then checked by index.
TEST_F(EventTranslation, KeyDownEventCarriesTheShiftStateAndRepeats) {
    Send(QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0, 0));
    // Ctrl is held along with Alt, so this stays a WM_KEYDOWN and is among the seven counted
    // below.
    Send(QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, 38, 0, 0));
    Send(QKeyEvent(QEvent::KeyPress, Qt::Key_AltGr, Qt::NoModifier, kScanAltGr, 0, 0));
    // The event itself carries no modifier. The Ctrl and Alt expected for it can come only from
    // the AltGr press remembered from the event before.
    Send(QKeyEvent(QEvent::KeyPress, Qt::Key_Exclam, Qt::NoModifier, 10, 0, 0));
    Send(QKeyEvent(QEvent::KeyRelease, Qt::Key_AltGr, Qt::NoModifier, kScanAltGr, 0, 0));
    // The same key after AltGr is let go, to show that the remembered state ends with the release.
    Send(QKeyEvent(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, 10, 0, 0));
    // The last argument marks the event as an auto-repeat.
    Send(QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, 36, 0, 0, QString(), true));
    Send(QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, 36, 0, 0, QString(), true));
    // AltGr's own press arrives as VK_MENU. An ASSERT, since the checks below index Shifts, which
    // has as many entries as this list.
    ASSERT_EQ(KeyDowns, (std::vector<WORD>{'A', 'A', VK_MENU, '1', '1', VK_RETURN, VK_RETURN}));
    EXPECT_TRUE(Shifts[0].Empty());
    EXPECT_EQ(Shifts[1], (TShiftState{TShiftFlag::ssShift, TShiftFlag::ssCtrl, TShiftFlag::ssAlt}));
    // AltGr is Ctrl+Alt, its own press included, until it is let go.
    EXPECT_EQ(Shifts[2], (TShiftState{TShiftFlag::ssCtrl, TShiftFlag::ssAlt}));
    EXPECT_EQ(Shifts[3], (TShiftState{TShiftFlag::ssCtrl, TShiftFlag::ssAlt}));
    EXPECT_TRUE(Shifts[4].Empty());
    // A held key's repeats are key-downs too, flagged as repeats.
    ASSERT_EQ(Form->Only(WM_KEYDOWN).size(), 7u);
    // In a WM_KEYDOWN, bit 30 of LParam says that the key was already down. The last message is
    // the second Return repeat.
    EXPECT_NE(Form->Messages.back().LParam & (1 << 30), 0);
}

TEST_F(EventTranslation, MousePositionsAndButtonsArePacked) {
    struct MouseCase {
        QEvent::Type Type;
        // May be fractional, and is rounded to the nearest pixel: {7.6, 8.4} must arrive as 8, 8.
        QPointF Pos;
        // The button that caused the event, so NoButton for a move.
        Qt::MouseButton Button;
        // The buttons down after the event: a press includes its own button, a release no longer
        // does.
        Qt::MouseButtons Buttons;
        Qt::KeyboardModifiers Modifiers;
        UINT Msg;
        // The expected WParam: MK_ bits for the buttons still down, plus Shift and Ctrl. Releasing
        // the only button therefore gives 0.
        WPARAM Keys;
        // The expected LParam, y in the high word and x in the low, each a signed 16-bit value. A
        // drag can leave the window, so {-1, 5} packs to 0x0005FFFF and {3, -2} to 0xFFFE0003.
        LPARAM Position;
    };
    const MouseCase cases[] = {
        {QEvent::MouseButtonPress, {10, 20}, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, WM_LBUTTONDOWN,
         MK_LBUTTON, (20 << 16) | 10},
        {QEvent::MouseMove, {-1, 5}, Qt::NoButton, Qt::LeftButton, Qt::NoModifier, WM_MOUSEMOVE, MK_LBUTTON,
         (5 << 16) | 0xFFFF},
        {QEvent::MouseMove, {3, -2}, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier, WM_MOUSEMOVE,
         MK_LBUTTON | MK_SHIFT, static_cast<LPARAM>(0xFFFE0003u)},
        {QEvent::MouseMove, {7.6, 8.4}, Qt::NoButton, Qt::LeftButton | Qt::RightButton, Qt::ControlModifier,
         WM_MOUSEMOVE, MK_LBUTTON | MK_RBUTTON | MK_CONTROL, (8 << 16) | 8},
        {QEvent::MouseButtonRelease, {10, 20}, Qt::LeftButton, Qt::NoButton, Qt::NoModifier, WM_LBUTTONUP, 0,
         (20 << 16) | 10},
        {QEvent::MouseButtonPress, {1, 2}, Qt::RightButton, Qt::RightButton, Qt::NoModifier, WM_RBUTTONDOWN,
         MK_RBUTTON, (2 << 16) | 1},
        {QEvent::MouseButtonRelease, {1, 2}, Qt::RightButton, Qt::NoButton, Qt::NoModifier, WM_RBUTTONUP, 0,
         (2 << 16) | 1},
        {QEvent::MouseButtonPress, {1, 2}, Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier, WM_MBUTTONDOWN,
         MK_MBUTTON, (2 << 16) | 1},
        {QEvent::MouseButtonDblClick, {4, 4}, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, WM_LBUTTONDBLCLK,
         MK_LBUTTON, (4 << 16) | 4},
        {QEvent::MouseButtonDblClick, {4, 4}, Qt::RightButton, Qt::RightButton, Qt::NoModifier, WM_RBUTTONDBLCLK,
         MK_RBUTTON, (4 << 16) | 4},
    };
    // At another ratio the expected positions would not apply, so the test stops here instead of
    // failing row after row.
    ASSERT_DOUBLE_EQ(Window->devicePixelRatio(), 1.0) << "positions below assume one device pixel per unit";
    for (const MouseCase& c : cases) {
        Form->Messages.clear();
        // The local, scene and global positions are the same, so a case does not depend on which
        // of them is read.
        Send(QMouseEvent(c.Type, c.Pos, c.Pos, c.Pos, c.Button, c.Buttons, c.Modifiers));
        // Exactly one message: a double click must send its own message and no extra button-down.
        ASSERT_EQ(Form->Messages.size(), 1u) << c.Msg;
        EXPECT_EQ(Form->Messages[0].Msg, c.Msg);
        EXPECT_EQ(Form->Messages[0].WParam, c.Keys) << c.Msg;
        EXPECT_EQ(Form->Messages[0].LParam, c.Position) << c.Msg;
    }
}

TEST_F(EventTranslation, WheelDeltaTravelsSignedInTheHighWord) {
    struct WheelCase {
        // Qt's angle delta, in eighths of a degree; 120 is one notch of a common wheel.
        QPoint Angle;
        Qt::KeyboardModifiers Modifiers;
        int Delta;  // 0: no message at all
    };
    // One form serves all the rows, and the vertical deltas are whole notches, so no remainder
    // passes from one row to the next.
    const WheelCase cases[] = {
        {{0, 120}, Qt::NoModifier, 120},
        {{0, -120}, Qt::NoModifier, -120},
        {{120, 0}, Qt::AltModifier, 120},  // X11 moves the delta into x while Alt is held
        {{120, 0}, Qt::NoModifier, 0},     // a horizontal wheel is no zoom
        {{0, 0}, Qt::NoModifier, 0},
    };
    for (const WheelCase& c : cases) {
        Form->Messages.clear();
        Send(QWheelEvent({5, 5}, {5, 5}, QPoint(), c.Angle, Qt::NoButton, c.Modifiers, Qt::NoScrollPhase, false));
        const auto wheels = Form->Only(WM_MOUSEWHEEL);
        if (c.Delta == 0) {
            EXPECT_TRUE(wheels.empty()) << c.Angle.x() << "," << c.Angle.y();
            continue;
        }
        ASSERT_EQ(wheels.size(), 1u);
        // The high word is unsigned: -120 travels as 0xFF88, which would read as 65416 without the
        // cast to a signed 16-bit value.
        EXPECT_EQ(static_cast<int16_t>(HiWord(wheels[0])), c.Delta);
    }
}

// Small deltas add up to whole notches; a turn the other way drops what was left of the sum.
TEST(WheelNotches, EachWholeNotchOfTheSumSendsOneMessageAndTheRestStays) {
    // 150 sends 120 and keeps 30, so 90 more makes the next 120. In "100 then -130" the turn drops
    // the 100, and -130 alone sends -120. 40000 holds 333 notches, or 39960, too much for a signed
    // 16-bit word, so 32760 is sent: 273 notches, the most that fit.
    const struct {
        const char* Name;
        // Must be as long as Sent, since one index walks both.
        std::vector<int> Deltas;
        std::vector<int> Sent;  // the message's delta after each event, 0 for none
    } cases[] = {
        {"8 x 15", {15, 15, 15, 15, 15, 15, 15, 15}, {0, 0, 0, 0, 0, 0, 0, 120}},
        {"-60 then +60", {-60, 60}, {0, 0}},
        {"150, then 90 more", {150, 90}, {120, 120}},
        {"240", {240}, {240}},
        {"120 120", {120, 120}, {120, 120}},
        {"-150 then -90", {-150, -90}, {-120, -120}},
        {"100 then -130", {100, -130}, {0, -120}},
        {"beyond 16 bits", {40000, 120}, {32760, 120}},
    };
    for (const auto& c : cases) {
        // A new form for each case, because what is left of a sum would otherwise run into the
        // next case.
        auto form = MakeForm<TRecordingForm>();
        QWindow* window = WindowOf(*form);
        for (size_t i = 0; i < c.Deltas.size(); ++i) {
            form->Messages.clear();
            QWheelEvent wheel({5, 5}, {5, 5}, QPoint(), {0, c.Deltas[i]}, Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(window, &wheel);
            const auto wheels = form->Only(WM_MOUSEWHEEL);
            if (c.Sent[i] == 0) {
                EXPECT_TRUE(wheels.empty()) << c.Name << ", event " << i;
                continue;
            }
            // Several notches in one event still make a single message: 240 arrives as one delta
            // of 240, not as two messages.
            ASSERT_EQ(wheels.size(), 1u) << c.Name << ", event " << i;
            EXPECT_EQ(static_cast<int16_t>(HiWord(wheels[0])), c.Sent[i]) << c.Name << ", event " << i;
        }
    }
}

TEST_F(EventTranslation, CloseBoxRunsTheFormsCloseAndKeepsTheWindow) {
    int closes = 0;
    // Only counts. The action is left as it came, so the form's default close is what the checks
    // below see.
    Form->OnClose = [&](TObject*, TCloseAction&) { ++closes; };
    Form->Show();
    // Showing a window takes effect through the event loop. Without this wait the close could
    // reach a window that is not yet on screen, and the checks would say little.
    ASSERT_TRUE(WaitFor([&] { return Window->isExposed(); }));
    QCloseEvent close;
    QCoreApplication::sendEvent(Window, &close);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(Form->Only(WM_CLOSE).size(), 1u);
    EXPECT_FALSE(Form->Visible());
    // The native window, and with it a GL drawable, survives the close.
    EXPECT_NE(Window->handle(), nullptr);
}

TEST(ResourceFrame, IsScaledFromItsPixelsPerInch) {
    class TLaidOutForm : public TForm {
    protected:
        void LoadResource() override { ApplyResource({193, 169, 870, 500, "Form1", 120, true}); }
    };
    auto form = MakeForm<TLaidOutForm>();
    const qreal ratio = WindowOf(*form)->devicePixelRatio();
    // No window manager here, so no frame: the client area is the whole outer size.
    EXPECT_EQ(form->ClientWidth(), qRound(qRound(870 * 96.0 / 120) * ratio));
    EXPECT_EQ(form->ClientHeight(), qRound(qRound(500 * 96.0 / 120) * ratio));
    EXPECT_EQ(form->Caption(), "Form1");
    EXPECT_FALSE(form->Visible()) << "a new form stays hidden until shown";
}

TEST(Timer, TicksThroughTheLoopOnlyWhileEnabled) {
    TComponent owner;
    auto* timer = new TTimer(&owner);
    int ticks = 0;
    timer->OnTimer = [&](TObject* Sender) {
        EXPECT_EQ(Sender, timer);
        ++ticks;
    };
    // Switched off before the interval is set, so that no tick can come from the set-up itself.
    timer->SetEnabled(false);
    timer->SetInterval(10);
    // Six intervals' worth of event loop, enough for an enabled timer to tick and be noticed.
    PumpEvents(60);
    EXPECT_EQ(ticks, 0);
    timer->SetEnabled(true);
    // Three ticks and not one, to show that the timer repeats by itself.
    EXPECT_TRUE(WaitFor([&] { return ticks >= 3; }));
    timer->SetEnabled(false);
    // A copy, since the handler goes on adding to ticks by reference if the timer does not really
    // stop.
    const int stopped = ticks;
    PumpEvents(60);
    EXPECT_EQ(ticks, stopped);
    EXPECT_EQ(owner.ComponentCount(), 1);
}

// The entry keeps the two-level rule; from a handler a std::exception also shows its text.
TEST(HandleException, EachSourceShowsWhatItsRuleAllows) {
    struct Case {
        TExceptionSource Source;
        // A callable, because the cases throw unrelated types, among them an int that is no
        // std::exception.
        std::function<void()> Throw;
        // An empty text still means a box: the count of one dialog is checked for these cases too.
        const char* Shown;
    };
    const Case cases[] = {
        {TExceptionSource::Entry, [] { throw Exception("Usterka"); }, "Usterka"},
        {TExceptionSource::Entry, [] { throw std::runtime_error("obca"); }, ""},
        {TExceptionSource::Entry, [] { throw 7; }, ""},
        {TExceptionSource::Handler, [] { throw Exception("Usterka"); }, "Usterka"},
        {TExceptionSource::Handler, [] { throw std::runtime_error("obca"); }, "obca"},
        {TExceptionSource::Handler, [] { throw 7; }, ""},
    };
    for (const Case& c : cases) {
        std::vector<PlatformTesting::DialogRecord> dialogs;
        PlatformTesting::CaptureDialogs(&dialogs);
        try {
            c.Throw();
        } catch (...) {
            // Gets only the source, not the exception, so it has to be called inside the catch
            // block, while the exception is still the current one.
            Application->HandleException(c.Source);
        }
        // Comes before the checks because a failing ASSERT returns at once, and the reporter would
        // keep a pointer to a vector that is gone.
        PlatformTesting::CaptureDialogs(nullptr);
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].What, PlatformTesting::DialogRecord::Kind::Error);
        EXPECT_EQ(dialogs[0].Text, c.Shown) << (c.Source == TExceptionSource::Entry ? "entry" : "handler");
    }
}

// Errors are grouped by where they escaped (a message, a timer, elsewhere) and their class,
// whatever their messages: the first of a group gets its line on stderr and the box, the later
// ones counts on stderr at 10, 100, ... with the latest message, and at the end the count not
// yet written.
struct Thrower {
    enum class Place { Key, Timer, Elsewhere } Where;
    std::function<void(int N)> Throw;  // the Nth error from there, from 1
    int Times;
};

const std::string kKlatki = "Nie można narysować klatki ";
const auto kNumbered = [](int N) { throw Exception(kKlatki + std::to_string(N)); };

struct GroupCase {
    const char* Name;
    std::vector<Thrower> Throwers;  // in turn
    std::vector<std::string> Boxes;
    std::vector<std::string> Running;  // stderr lines while it runs, without the program's name
    std::vector<std::string> AtTheEnd;
};

// Throws the thrower's errors from its place, each from a handler of its own.
void ThrowAll(const Thrower& T) {
    using Place = Thrower::Place;
    int n = 0;
    const auto next = [&] { T.Throw(++n); };
    if (T.Where == Place::Elsewhere) {
        while (n < T.Times) try {
                next();
            } catch (...) {
                Application->HandleException(TExceptionSource::Handler);
            }
        return;
    }
    if (T.Where == Place::Timer) {
        TComponent owner;
        auto* timer = new TTimer(&owner);
        timer->SetInterval(1);
        timer->OnTimer = [&](TObject*) {
            if (n == T.Times) return timer->SetEnabled(false);
            next();
        };
        EXPECT_TRUE(WaitFor([&] { return !timer->Enabled(); }));
        return;
    }
    auto form = MakeForm<TRecordingForm>();
    form->OnKeyDown = [&](TObject*, WORD&, TShiftState) { next(); };
    while (n < T.Times) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0, 0);
        QCoreApplication::sendEvent(WindowOf(*form), &press);
    }
}

std::string Lines(const std::vector<std::string>& Texts) {
    std::string lines;
    for (const std::string& t : Texts) lines += std::string(program_invocation_short_name) + ": " + t + "\n";
    return lines;
}

TEST(HandleException, ErrorsFromOnePlaceAndClassGetOneBoxAndCountsOnStderr) {
    using Place = Thrower::Place;
    const auto alternating = [](int N) { throw Exception(N % 2 ? "Brak tekstury" : "Brak modelu"); };
    const auto changingStd = [](int N) { throw std::runtime_error("współrzędna " + std::to_string(N)); };
    const GroupCase cases[] = {
        {"NumberedMessages", {{Place::Key, kNumbered, 12}}, {kKlatki + "1"},
         {"Exception: " + kKlatki + "1", "Exception: " + kKlatki + "10 (10 times)"},
         {"Exception: " + kKlatki + "12 (12 times)"}},
        // A count that lands on a power of ten is written once, not again at the end.
        {"AlternatingMessages_EndOnAHundred", {{Place::Key, alternating, 100}}, {"Brak tekstury"},
         {"Exception: Brak tekstury", "Exception: Brak modelu (10 times)", "Exception: Brak modelu (100 times)"}, {}},
        {"ChangingStdError_EndOnTen", {{Place::Timer, changingStd, 10}}, {"współrzędna 1"},
         {"std::runtime_error: współrzędna 1", "std::runtime_error: współrzędna 10 (10 times)"}, {}},
        // One place, another class: another group; so is another place, with the same class.
        // The timer's first error has the text with which another group began: no box for it.
        {"ClassesAndPlaces", {{Place::Elsewhere, kNumbered, 2}, {Place::Elsewhere, [](int) { throw 7; }, 3},
                              {Place::Timer, kNumbered, 1}, {Place::Key, alternating, 1}},
         {kKlatki + "1", "", "Brak tekstury"},
         {"Exception: " + kKlatki + "1", "int", "Exception: " + kKlatki + "1", "Exception: Brak tekstury"},
         {"Exception: " + kKlatki + "2 (2 times)", "int (3 times)"}},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<PlatformTesting::DialogRecord> dialogs;
        PlatformTesting::CaptureDialogs(&dialogs);
        testing::internal::CaptureStderr();
        for (const Thrower& t : c.Throwers) ThrowAll(t);
        const std::string running = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        PlatformTesting::CaptureDialogs(nullptr);
        const std::string atTheEnd = testing::internal::GetCapturedStderr();

        std::vector<std::string> boxes;
        for (const auto& d : dialogs) boxes.push_back(d.Text);
        EXPECT_EQ(boxes, c.Boxes);
        EXPECT_EQ(running, Lines(c.Running));
        EXPECT_EQ(atTheEnd, Lines(c.AtTheEnd));
    }
}

// The visible windows that are not the form's: the real boxes open now.
std::vector<QWindow*> OpenBoxes(const QWindow* Form) {
    std::vector<QWindow*> boxes;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w != Form && w->isVisible()) boxes.push_back(w);
    return boxes;
}

// While a real box is open, another error (another place, class and text) gets a line on
// stderr and no box of its own; the box's OK ends it.
TEST(HandleException, AnotherErrorWhileARealBoxIsOpenGetsALineAndNoBox) {
    PlatformTesting::OnRealDialog({});
    auto form = MakeForm<TRecordingForm>();
    QWindow* window = WindowOf(*form);
    form->OnKeyDown = [](TObject*, WORD&, TShiftState) { throw Exception("Pierwsza usterka"); };
    // Inside the box's own loop: the form's timer throws once; a timer of the test's own looks,
    // then closes every box (a second one too, should it open).
    bool thrown = false;
    TComponent owner;
    auto* timer = new TTimer(&owner);
    timer->SetInterval(20);
    timer->OnTimer = [&](TObject*) {
        if (thrown || OpenBoxes(window).empty()) return;
        thrown = true;
        throw std::runtime_error("druga");
    };
    size_t mostBoxes = 0;
    int looks = 0;
    QTimer looker;
    QObject::connect(&looker, &QTimer::timeout, [&] {
        const std::vector<QWindow*> boxes = OpenBoxes(window);
        mostBoxes = std::max(mostBoxes, boxes.size());
        if (thrown && ++looks == 10)
            for (QWindow* box : boxes) box->close();
    });
    looker.start(20);
    testing::internal::CaptureStderr();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0, 0);
    QCoreApplication::sendEvent(window, &press);  // returns when the box is closed
    const std::string written = testing::internal::GetCapturedStderr();
    looker.stop();
    delete timer;
    PlatformTesting::OnRealDialog([](const PlatformTesting::DialogRecord& Box) {
        ADD_FAILURE() << "a real message box opened: \"" << Box.Text << "\"";
    });
    PlatformTesting::CaptureDialogs(nullptr);  // forgets the errors
    EXPECT_TRUE(thrown);
    EXPECT_EQ(mostBoxes, 1u);
    const std::string name = program_invocation_short_name;
    EXPECT_EQ(written, name + ": Exception: Pierwsza usterka\n" + name + ": std::runtime_error: druga\n");
}

// Once the program is ending (Esc on the main form, its close box), an error gets a line on
// stderr: a box would close as it opens, since the loops are asked to end.
TEST(HandleException, AnErrorWhileTheProgramEndsGoesToStderr) {
    std::vector<PlatformTesting::DialogRecord> dialogs;
    PlatformTesting::CaptureDialogs(&dialogs);
    auto form = MakeForm<TRecordingForm>();
    form->OnKeyDown = [](TObject*, WORD&, TShiftState) {
        Application->Terminate();
        throw Exception("Usterka przy wyjściu");
    };
    testing::internal::CaptureStderr();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, 9, 0, 0);
    QCoreApplication::sendEvent(WindowOf(*form), &press);
    const std::string written = testing::internal::GetCapturedStderr();
    Application->Initialize();  // running again for the tests after this one
    PlatformTesting::CaptureDialogs(nullptr);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(written, std::string(program_invocation_short_name) + ": Exception: Usterka przy wyjściu\n");
}

TEST(Timer, AnExceptionInAHandlerGoesToTheErrorBox) {
    std::vector<PlatformTesting::DialogRecord> dialogs;
    PlatformTesting::CaptureDialogs(&dialogs);
    TComponent owner;
    auto* timer = new TTimer(&owner);
    // The timer is not enabled explicitly: the test relies on a new one already running.
    timer->SetInterval(10);
    timer->OnTimer = [&](TObject*) {
        // Must come before the throw, which skips the rest of the handler. A timer left running
        // would throw again on later ticks.
        timer->SetEnabled(false);
        throw Exception("Usterka");
    };
    // The box is recorded from inside the event loop, so the wait both drives the timer and shows
    // that the loop outlived the exception.
    EXPECT_TRUE(WaitFor([&] { return !dialogs.empty(); }));
    PlatformTesting::CaptureDialogs(nullptr);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].What, PlatformTesting::DialogRecord::Kind::Error);
    EXPECT_EQ(dialogs[0].Text, "Usterka");
}
