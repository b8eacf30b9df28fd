// Key, mouse and wheel translation: Qt's input events into the form window's key and mouse
// messages. Not the form's events made from those messages (qt_form.cpp).
#include <algorithm>
#include <cstdint>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include "internal.h"

namespace {

// --- key translation ---

// X keycodes (evdev + 8) of the main row's digit keys.
constexpr quint32 kScanDigit1 = 10;  // '1' .. '9' are 10 .. 18, '0' is 19
constexpr quint32 kScanDigit0 = 19;

struct ScanKey {
    quint32 Scan;
    WORD Vk;
};
constexpr ScanKey kScanKeys[] = {
    {20, VK_OEM_MINUS}, {21, VK_OEM_PLUS}, {34, 219}, {35, 221}, {47, 186}, {48, 222},
    {49, 192},          {51, 220},         {59, 188}, {60, 190}, {61, 191},
};

struct QtKey {
    int Key;
    WORD Vk;
};
constexpr QtKey kNamedKeys[] = {
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB},         {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},  {Qt::Key_Enter, VK_RETURN},    {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},       {Qt::Key_AltGr, VK_MENU},
    {Qt::Key_Pause, 19},          {Qt::Key_CapsLock, 20},        {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},    {Qt::Key_PageUp, 33},          {Qt::Key_PageDown, 34},
    {Qt::Key_End, 35},            {Qt::Key_Home, 36},            {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},          {Qt::Key_Right, VK_RIGHT},     {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Print, 44},          {Qt::Key_Insert, 45},          {Qt::Key_Delete, 46},
    {Qt::Key_Clear, 12},          {Qt::Key_NumLock, 144},        {Qt::Key_ScrollLock, 145},
    {Qt::Key_Menu, 93},
};

// Keypad keys while NumLock is on: digits and operators have codes of their own.
WORD KeypadKey(int Key) {
    if (Key >= Qt::Key_0 && Key <= Qt::Key_9) return static_cast<WORD>(VK_NUMPAD0 + (Key - Qt::Key_0));
    switch (Key) {
        case Qt::Key_Asterisk: return VK_MULTIPLY;
        case Qt::Key_Plus: return VK_ADD;
        case Qt::Key_Minus: return VK_SUBTRACT;
        case Qt::Key_Period:
        case Qt::Key_Comma: return VK_DECIMAL;
        case Qt::Key_Slash: return VK_DIVIDE;
        default: return 0;
    }
}

// Main-row keys that are neither a digit nor a letter, by position (X keycode): their symbol
// changes with Shift and the layout, their place does not. 0 for other keys.
WORD PositionalKey(quint32 Scan) {
    if (Scan >= kScanDigit1 && Scan < kScanDigit0) return static_cast<WORD>('1' + (Scan - kScanDigit1));
    if (Scan == kScanDigit0) return '0';
    for (const ScanKey& k : kScanKeys)
        if (k.Scan == Scan) return k.Vk;
    return 0;
}

// The virtual-key code of a Qt key event, 0 for keys without one. A digit or a letter goes by
// its symbol first: a keymap of the client's own (a virtual keyboard's) puts them anywhere.
// Other main-row keys go by position, so that a French "&" is still '1' and the accented
// letters of a Czech top row are the digits.
WORD VirtualKey(const QKeyEvent* Event) {
    const int key = Event->key();
    const bool keypad = (Event->modifiers() & Qt::KeypadModifier) != 0;
    if (keypad)
        if (WORD vk = KeypadKey(key)) return vk;
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<WORD>('0' + (key - Qt::Key_0));
    // Qt reports letters in upper case whatever Shift or Caps Lock say.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<WORD>('A' + (key - Qt::Key_A));
    if (!keypad) {
        if (WORD vk = PositionalKey(Event->nativeScanCode())) return vk;
        if (key == Qt::Key_Minus || key == Qt::Key_Underscore) return VK_OEM_MINUS;
        if (key == Qt::Key_Equal || key == Qt::Key_Plus) return VK_OEM_PLUS;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<WORD>(VK_F1 + (key - Qt::Key_F1));
    for (const QtKey& k : kNamedKeys)
        if (k.Key == key) return k.Vk;
    return 0;
}

// AltGr is Ctrl and Alt together, as on the window system whose key messages these are.
TShiftState ShiftState(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons, bool AltGr) {
    TShiftState shift;
    if (Modifiers & Qt::ShiftModifier) shift << TShiftFlag::ssShift;
    if ((Modifiers & Qt::AltModifier) || AltGr) shift << TShiftFlag::ssAlt;
    if ((Modifiers & Qt::ControlModifier) || AltGr) shift << TShiftFlag::ssCtrl;
    if (Buttons & Qt::LeftButton) shift << TShiftFlag::ssLeft;
    if (Buttons & Qt::RightButton) shift << TShiftFlag::ssRight;
    if (Buttons & Qt::MiddleButton) shift << TShiftFlag::ssMiddle;
    return shift;
}

// --- mouse translation ---

// Qt's button and modifier values are not the MK_ flags: map them one by one.
WPARAM MouseKeys(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers) {
    WPARAM keys = 0;
    if (Buttons & Qt::LeftButton) keys |= MK_LBUTTON;
    if (Buttons & Qt::RightButton) keys |= MK_RBUTTON;
    if (Buttons & Qt::MiddleButton) keys |= MK_MBUTTON;
    if (Modifiers & Qt::ShiftModifier) keys |= MK_SHIFT;
    if (Modifiers & Qt::ControlModifier) keys |= MK_CONTROL;
    return keys;
}

// The wheel's delta for one notch, and the most notches a message's signed 16 bits carry.
constexpr long long kWheelNotch = 120;
constexpr long long kMostWheelNotches = INT16_MAX / kWheelNotch;

struct ButtonMessages {
    Qt::MouseButton Button;
    UINT Down, Up, DoubleClick;
};
constexpr ButtonMessages kButtons[] = {
    {Qt::LeftButton, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK},
    {Qt::RightButton, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK},
    {Qt::MiddleButton, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK},
};

}  // namespace

void FormWindow::DeliverKey(const QKeyEvent* Key, bool Pressed) {
    // Qt reports no modifier for AltGr: follow the key itself.
    if (Key->key() == Qt::Key_AltGr && !Key->isAutoRepeat()) FAltGrHeld = Pressed;
    const WORD vk = VirtualKey(Key);
    if (vk == 0) return;
    const TShiftState shift = ShiftState(Key->modifiers(), QGuiApplication::mouseButtons(),
                                         FAltGrHeld || (Key->modifiers() & Qt::GroupSwitchModifier));
    // With Alt held and Ctrl not, a key is the window system's (Alt+Enter is no Enter).
    const bool system = shift.Contains(TShiftFlag::ssAlt) && !shift.Contains(TShiftFlag::ssCtrl);
    const UINT msg = Pressed ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    const LPARAM data = static_cast<LPARAM>(1u | ((Key->nativeScanCode() & 0xFFu) << 16) |
                                            (Key->isAutoRepeat() ? 1u << 30 : 0u));
    Deliver(msg, vk, data, shift);
}

void FormWindow::DeliverMouse(const QMouseEvent* Mouse) {
    const qreal ratio = devicePixelRatio();
    const QPoint client(ToDevice(Mouse->position().x(), ratio), ToDevice(Mouse->position().y(), ratio));
    const LPARAM pos = MakeLParam(client.x(), client.y());
    const WPARAM keys = MouseKeys(Mouse->buttons(), Mouse->modifiers());
    const TShiftState shift = ShiftState(Mouse->modifiers(), Mouse->buttons(), FAltGrHeld);
    if (Mouse->type() == QEvent::MouseMove) {
        Deliver(WM_MOUSEMOVE, keys, pos, shift, client);
        return;
    }
    for (const ButtonMessages& b : kButtons) {
        if (b.Button != Mouse->button()) continue;
        switch (Mouse->type()) {
            case QEvent::MouseButtonPress:
                // The second press of a double click arrives again as the double click itself.
                if (!(Mouse->flags() & Qt::MouseEventCreatedDoubleClick)) Deliver(b.Down, keys, pos, shift, client);
                break;
            case QEvent::MouseButtonDblClick: Deliver(b.DoubleClick, keys, pos, shift, client); break;
            case QEvent::MouseButtonRelease: Deliver(b.Up, keys, pos, shift, client); break;
            default: break;
        }
    }
}

// A touchpad or a fine wheel sends many small deltas: they add up, and each time the sum holds
// whole notches one message carries them and the rest stays. A turn the other way starts a new
// sum, so a classic wheel's 120 an event comes through as it is.
void FormWindow::DeliverWheel(const QWheelEvent* Wheel) {
    // With Alt held, Qt on X11 moves the vertical delta into x.
    int delta = Wheel->angleDelta().y();
    if (delta == 0 && (Wheel->modifiers() & Qt::AltModifier)) delta = Wheel->angleDelta().x();
    if (delta == 0) return;
    if ((delta < 0) != (FWheelSum < 0)) FWheelSum = 0;
    FWheelSum += delta;
    const long long notches = FWheelSum / kWheelNotch;
    if (notches == 0) return;
    FWheelSum -= notches * kWheelNotch;
    // A sum beyond the message's 16 bits gives the most whole notches they hold.
    const int whole = static_cast<int>(std::clamp(notches, -kMostWheelNotches, kMostWheelNotches) * kWheelNotch);
    const qreal ratio = devicePixelRatio();
    const WPARAM keys = MouseKeys(Wheel->buttons(), Wheel->modifiers()) |
                        (static_cast<WPARAM>(static_cast<WORD>(whole)) << 16);
    const QPoint client(ToDevice(Wheel->position().x(), ratio), ToDevice(Wheel->position().y(), ratio));
    Deliver(WM_MOUSEWHEEL, keys,
            MakeLParam(ToDevice(Wheel->globalPosition().x(), ratio), ToDevice(Wheel->globalPosition().y(), ratio)),
            ShiftState(Wheel->modifiers(), Wheel->buttons(), FAltGrHeld), client);
}
