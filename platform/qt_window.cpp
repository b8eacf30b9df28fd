// Forms and their Qt windows: creation, resource geometry, caption, closing, and the
// translation of Qt's events into window messages (show, keys, mouse, wheel, size, paint, state).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QtMath>
#include <QWheelEvent>
#include <QWindowStateChangeEvent>
#include <qguiapplication_platform.h>
#include <xcb/xcb.h>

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

// --- geometry ---

// A form without a resource: its client area in logical pixels, centred on its screen.
constexpr int kDefaultClientWidth = 640;
constexpr int kDefaultClientHeight = 480;

// Device pixels from Qt's logical, possibly fractional, ones.
int ToDevice(qreal Logical, qreal Ratio) { return qRound(Logical * Ratio); }

// A resource's values are held within X11's range before any arithmetic on them.
int WithinCoordinates(int Value) { return std::clamp(Value, kMinXCoordinate, kMaxXCoordinate); }

// Each default-placed form stands this many logical pixels right of and below the last one.
constexpr int kCascadeStep = 32;
// The last form that joined the cascade and is still there; none: the next one is centred.
QPointer<FormWindow> gLastCascaded;

// Resource pixels are laid out at PixelsPerInch; a screen's logical pixel is 96 per inch, so
// the frame in logical pixels is the resource's times 96 / PixelsPerInch, and Qt multiplies
// it by the screen's device-pixel ratio. At 120 per inch on a 1.25 screen (Xft.dpi 120) the
// frame thus stands at the resource's own 193, 169, 870 x 500 device pixels.
QRect ResourceFrame(const TFormResource& Resource) {
    constexpr double kLogicalPixelsPerInch = 96.0;
    const double scale = kLogicalPixelsPerInch / (Resource.PixelsPerInch > 0 ? Resource.PixelsPerInch : kLogicalPixelsPerInch);
    return QRect(qRound(WithinCoordinates(Resource.Left) * scale), qRound(WithinCoordinates(Resource.Top) * scale),
                 qRound(WithinCoordinates(Resource.Width) * scale), qRound(WithinCoordinates(Resource.Height) * scale));
}

// The X connection, none on Wayland.
xcb_connection_t* XConnection() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t InternAtom(xcb_connection_t* Connection, const char* Name) {
    xcb_intern_atom_reply_t* interned = xcb_intern_atom_reply(
        Connection, xcb_intern_atom(Connection, 0, static_cast<uint16_t>(strlen(Name)), Name), nullptr);
    const xcb_atom_t atom = interned ? interned->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(interned);
    return atom;
}

// The property in which an X window manager publishes a window's frame extents.
xcb_atom_t FrameExtentsAtom(xcb_connection_t* Connection) {
    static xcb_connection_t* internedOn = nullptr;
    static xcb_atom_t atom = XCB_ATOM_NONE;
    if (internedOn != Connection) {
        atom = InternAtom(Connection, "_NET_FRAME_EXTENTS");
        internedOn = Connection;
    }
    return atom;
}

// Whether the X window manager publishes frame extents at all (_NET_FRAME_EXTENTS among its
// _NET_SUPPORTED); once it did, taken as so for the connection.
bool PublishesFrameExtents(xcb_connection_t* Connection) {
    static xcb_connection_t* publishingOn = nullptr;
    if (publishingOn == Connection) return true;
    constexpr uint32_t kMostAtoms = 1024;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data->root;
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(Connection, 0, root, InternAtom(Connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, kMostAtoms);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(Connection, cookie, nullptr);
    bool publishes = false;
    if (reply && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        const auto* end = atoms + static_cast<size_t>(xcb_get_property_value_length(reply)) / sizeof(xcb_atom_t);
        publishes = std::find(atoms, end, FrameExtentsAtom(Connection)) != end;
    }
    free(reply);
    if (publishes) publishingOn = Connection;
    return publishes;
}

// The frame extents that an X window manager published on the window, in device pixels;
// nothing on Wayland, before the native window exists or while there are none.
std::optional<QMargins> PublishedFrameExtents(const QWindow& Window) {
    xcb_connection_t* connection = XConnection();
    if (!connection || !Window.handle()) return std::nullopt;
    const xcb_get_property_cookie_t cookie = xcb_get_property(
        connection, 0, static_cast<xcb_window_t>(Window.winId()), FrameExtentsAtom(connection), XCB_ATOM_CARDINAL, 0, 4);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    std::optional<QMargins> extents;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4 * sizeof(uint32_t)) {
        const auto* sides = static_cast<const uint32_t*>(xcb_get_property_value(reply));  // left, right, top, bottom
        extents = QMargins(static_cast<int>(sides[0]), static_cast<int>(sides[2]), static_cast<int>(sides[1]),
                           static_cast<int>(sides[3]));
    }
    free(reply);
    return extents;
}

}  // namespace

// A Wayland client can neither place its window nor read where it stands.
bool OnWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

// --- form windows ---

TWindowObject::TWindowObject(TForm* Owner) : Form(Owner), QtWindow(new FormWindow(this)) {
    DC.Window = this;
}

TWindowObject::~TWindowObject() = default;

FormWindow::FormWindow(TWindowObject* Owner) : FOwner(Owner) {
    // The format must be set before the native window exists; SetPixelFormat confirms it.
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(FormSurfaceFormat());
    // Qt 6.4 tells of a move to a screen of another ratio by this signal alone.
    connect(this, &QWindow::screenChanged, this, [this] { FollowRatio(); });
    // The frame's margins may be published after the last move and expose Qt reports.
    if (XConnection()) qGuiApp->installNativeEventFilter(this);
}

bool FormWindow::nativeEventFilter(const QByteArray& EventType, void* Message, qintptr*) {
    if (EventType != "xcb_generic_event_t" || !handle()) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(Message);
    if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY) return false;
    const auto* change = static_cast<const xcb_property_notify_event_t*>(Message);
    if (change->window == static_cast<xcb_window_t>(winId()) && change->atom == FrameExtentsAtom(XConnection()))
        ApplyPlacement();
    return false;
}

int FormWindow::ClientWidth() const { return ToDevice(width(), Ratio()); }
int FormWindow::ClientHeight() const { return ToDevice(height(), Ratio()); }

bool FormWindow::CanBeSeen() const { return isVisible() && !(windowStates() & Qt::WindowMinimized) && isExposed(); }

QSize FormWindow::MaxClientSize() const {
    // Whole logical pixels whose device size stays within the limit.
    const QSize limit = MaxViewportSize();
    const qreal ratio = devicePixelRatio();
    return QSize(qFloor(limit.width() / ratio), qFloor(limit.height() / ratio));
}

void FormWindow::SetClientSize(int Width, int Height) {
    const qreal ratio = devicePixelRatio();
    const QSize most = MaxClientSize();
    const QSize size(std::clamp(qRound(Width / ratio), 1, most.width()),
                     std::clamp(qRound(Height / ratio), 1, most.height()));
    FOwnClientSize = true;
    FNormalSize = size;
    if (isVisible()) {
        resize(size);
        return;
    }
    // A window not yet shown is made anew at its size and place: the GL implementation sizes
    // a window's buffers when it first draws into it and again only after a swap, which a
    // hidden window has none of, so its first frame on screen would keep the old size.
    ReleaseWindowContext(FOwner);
    destroy();
    resize(size);
    setGeometry(PlacedFrame());
    create();
    UseWindowContext(FOwner);
}

QMargins FormWindow::FrameMargins() const {
    const std::optional<QMargins> extents = PublishedFrameExtents(*this);
    // A window manager that publishes extents has not framed the window yet: Qt's margins,
    // read off a frame it has not yet moved the client into, can be wrong then.
    if (!extents) return XConnection() && PublishesFrameExtents(XConnection()) ? QMargins() : frameMargins();
    const qreal ratio = devicePixelRatio();
    return QMargins(qRound(extents->left() / ratio), qRound(extents->top() / ratio), qRound(extents->right() / ratio),
                    qRound(extents->bottom() / ratio));
}

QRect FormWindow::PlacedFrame() const { return PlacedFrame(FrameMargins()); }

QRect FormWindow::PlacedFrame(const QMargins& Margins) const {
    const QRect resource = ResourceFrame(FOwner->Form->Resource());
    QRect frame = !resource.isEmpty() && !FOwnClientSize ? resource : QRect(QPoint(), size().grownBy(Margins));
    // A resource's frame too holds a client area that can be drawn whole.
    frame.setSize(frame.size().boundedTo(MaxClientSize().grownBy(Margins)));
    if (FOwnPosition) frame.moveTopLeft(*FOwnPosition);
    else if (!resource.isEmpty()) frame.moveTopLeft(resource.topLeft());
    else if (const QScreen* where = screen()) {
        const QRect area = where->availableGeometry();
        if (FCascadeFrom) FCascadeFromPlace = FCascadeFrom->CascadeBase(Margins);
        if (FCascadeFromPlace) frame.moveTopLeft(*FCascadeFromPlace + QPoint(kCascadeStep, kCascadeStep));
        if (!FCascadeFromPlace || !area.contains(frame)) frame.moveCenter(area.center());
    }
    frame.moveTopLeft(WithinXRange(frame.topLeft()));
    return frame;
}

FormWindow::~FormWindow() { LeaveCascade(); }

void FormWindow::LeaveCascade() {
    if (gLastCascaded == this) gLastCascaded = FCascadeFrom;
}

void FormWindow::JoinCascade() {
    FCascadeFrom = gLastCascaded;
    if (FCascadeFrom) FCascadeFromPlace = FCascadeFrom->CascadeBase(FrameMargins());
    gLastCascaded = this;
}

QPoint FormWindow::CascadeBase(const QMargins& Margins) const {
    const QMargins own = FrameMargins();
    return PlacedFrame(own.isNull() ? Margins : own).topLeft();
}

QPoint FormWindow::FrameTopLeft() const {
    // On screen: decorated by the window manager and put in its place (ApplyPlacement), or
    // shown where no window manager puts a frame round it.
    const QMargins margins = FrameMargins();
    const bool placed = !OnWayland() && (FPlacementApplied || (isVisible() && margins.isNull()));
    const QPoint logical = placed ? position() - QPoint(margins.left(), margins.top()) : PlacedFrame(margins).topLeft();
    const qreal ratio = devicePixelRatio();
    return QPoint(ToDevice(logical.x(), ratio), ToDevice(logical.y(), ratio));
}

QPoint FormWindow::WithinXRange(const QPointF& Logical) const {
    const qreal ratio = devicePixelRatio();
    const qreal least = qCeil(kMinXCoordinate / ratio), most = qFloor(kMaxXCoordinate / ratio);
    return QPoint(qRound(std::clamp(Logical.x(), least, most)), qRound(std::clamp(Logical.y(), least, most)));
}

void FormWindow::MoveFrame(int Left, int Top) {
    const qreal ratio = devicePixelRatio();
    FOwnPosition = WithinXRange(QPointF(Left / ratio, Top / ratio));
    LeaveCascade();
    if (OnWayland()) return;
    // The position counts without the frame (static gravity): until ApplyPlacement has set the
    // client rectangle, the client area stands in the frame's place.
    const QMargins margins = FPlacementApplied ? FrameMargins() : QMargins();
    setPosition(*FOwnPosition + QPoint(margins.left(), margins.top()));
}

void FormWindow::Deliver(UINT Msg, WPARAM WParam, LPARAM LParam, TShiftState Shift, QPoint Client) {
    TMessage message{Msg, WParam, LParam, 0};
    const TMessageInput input{message, Shift, Client};
    const TMessageInput* outer = std::exchange(FDelivering, &input);
    UseWindowContext(FOwner);
    GuardedCall({TErrorPlace::Kind::Message, Msg}, [&] { FOwner->Form->WndProc(message); });
    FDelivering = outer;
}

const FormWindow::TMessageInput* FormWindow::InputOf(const TMessage& Message) const {
    if (!FDelivering) return nullptr;
    const TMessage& m = FDelivering->Message;
    return m.Msg == Message.Msg && m.WParam == Message.WParam && m.LParam == Message.LParam ? FDelivering : nullptr;
}

QPoint FormWindow::ClientOfScreen(int X, int Y) const {
    const qreal ratio = devicePixelRatio();
    const QPointF client = mapFromGlobal(QPointF(X / ratio, Y / ratio));
    return QPoint(ToDevice(client.x(), ratio), ToDevice(client.y(), ratio));
}

void FormWindow::DeliverSize() {
    WPARAM kind = SIZE_RESTORED;
    if (windowStates() & Qt::WindowMinimized) kind = SIZE_MINIMIZED;
    else if (windowStates() & Qt::WindowMaximized) kind = SIZE_MAXIMIZED;
    UseWindowContext(FOwner, true);
    FDeliveredSize = QSize(ClientWidth(), ClientHeight());
    Deliver(WM_SIZE, kind, MakeLParam(FDeliveredSize->width(), FDeliveredSize->height()));
}

// --- pixel ratio ---
// The ratio changes while the logical size stays when a fractional scale arrives after the
// first buffers, when the output's scale changes and when the window moves to a screen of
// another scale. Qt 6.6 and later announce each with DevicePixelRatioChange (a move also with
// screenChanged after it); Qt 6.4 sends screenChanged alone on a move, and nothing when the
// output's scale changes, where it keeps drawing at the old ratio and the compositor scales
// the picture. Qt 6.8 may warn that its cached ratio was stale on a window update at a
// fractional start: the warning comes from an update request that Qt queues and delivers
// itself, after the ratio change has reached the form (the framework requests no updates and
// reads the ratio only as Qt reports it), so it is Qt's own.

qreal FormWindow::Ratio() const { return FRatioForTests ? *FRatioForTests : devicePixelRatio(); }

void FormWindow::FollowRatio() {
    if (FDeliveredSize && *FDeliveredSize != QSize(ClientWidth(), ClientHeight())) DeliverSize();
}

void FormWindow::SetRatioForTests(qreal Ratio) { FRatioForTests = Ratio; }

// Qt 6.4's Wayland plugin sizes a window whose size is the client's to choose (at its first
// configure, a restore, ...) from its frame in logical pixels, whose margins it rounds: at
// QT_SCALE_FACTOR=2 the decoration's 3-pixel borders count as 4, and each such configure grows
// the client area, by 2 x 1 device pixels there (Qt 6.8 keeps the size). A change of at most a
// logical pixel from the size the form has in its normal state is that rounding: the form's
// size is set again, once.
bool FormWindow::UndoRoundedResize() {
    if (windowStates() != Qt::WindowNoState) return false;
    const QSize off = size() - FNormalSize;
    const bool rounded = OnWayland() && !FNormalSize.isEmpty() && !FUndoingRounding && !off.isNull() &&
                         std::abs(off.width()) <= 1 && std::abs(off.height()) <= 1;
    FUndoingRounding = rounded;
    if (!rounded) {
        FNormalSize = size();
        return false;
    }
    resize(FNormalSize);
    return true;
}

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

void FormWindow::DeliverStateChange(const QWindowStateChangeEvent* Change) {
    const Qt::WindowStates now = windowStates();
    if (ProgrammaticStatePending && now == ProgrammaticState) {
        ProgrammaticStatePending = false;
        return;
    }
    if ((now & Qt::WindowMaximized) && !(Change->oldState() & Qt::WindowMaximized))
        Deliver(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    else if (now & Qt::WindowMinimized)
        Deliver(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    else if (now == Qt::WindowNoState && Change->oldState() != Qt::WindowNoState)
        Deliver(WM_SYSCOMMAND, SC_RESTORE, 0);
}

void FormWindow::DeliverPaint() {
    UseWindowContext(FOwner, true);
    Deliver(WM_PAINT, 0, 0);
}

// The resource gives the outer frame, the default placement a centred one (PlacedFrame); the
// window manager's frame margins are known only once it has decorated the window, so the
// client rectangle is set then, once: later
// margins (a maximised window's, those of a restore in progress) belong to the window
// manager's own placement. One request for position and size together: Qt's resize() and
// setFramePosition() would each rewrite the gravity in the size hints (static, then
// north-west), and a window manager that takes the resize before it reads the second gravity
// sees a move to the window's own position with an unchanged size, which openbox drops as a
// broken client's, leaving the frame a title bar too high.
void FormWindow::ApplyPlacement() {
    if (FPlacementApplied || windowStates() != Qt::WindowNoState) return;
    const QMargins margins = FrameMargins();
    if (margins.isNull()) return;
    FPlacementApplied = true;
    setGeometry(PlacedFrame(margins).marginsRemoved(margins));
}

// The event that PostPaint posts; the loop delivers it in turn, after what is queued before it.
const QEvent::Type kPaintRequest = static_cast<QEvent::Type>(QEvent::registerEventType());

void FormWindow::PostPaint() {
    if (FPaintPosted) return;
    FPaintPosted = true;
    QCoreApplication::postEvent(this, new QEvent(kPaintRequest));
}

// A paint on every expose, and one when the window can be seen again after it could not: on
// a restore the expose may come while the window still reports itself minimised.
void FormWindow::PaintIfSeen(bool Exposing) {
    const bool seenAgain = CanBeSeen() && !FSeen;
    FSeen = CanBeSeen();
    if ((Exposing && isExposed()) || seenAgain) DeliverPaint();
}

bool FormWindow::event(QEvent* Event) {
    if (Event->type() == kPaintRequest) {
        FPaintPosted = false;
        // Hidden since the request: nothing to draw.
        if (isVisible()) DeliverPaint();
        return true;
    }
    switch (Event->type()) {
        case QEvent::Resize:
            QWindow::event(Event);
            // The size set again comes as a resize of its own.
            if (!UndoRoundedResize()) DeliverSize();
            return true;
        case QEvent::Expose:
            QWindow::event(Event);
            if (isExposed()) FOwner->DC.Binding.WindowExposed();
            ApplyPlacement();
            PaintIfSeen(true);
            return true;
        case QEvent::Show:
            QWindow::event(Event);
            Deliver(WM_SHOWWINDOW, 1, 0);
            return true;
        case QEvent::Hide: FOwner->DC.Binding.WindowHidden(); break;
        case QEvent::Move: ApplyPlacement(); break;
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
        case QEvent::DevicePixelRatioChange:
            QWindow::event(Event);
            FollowRatio();
            return true;
#endif
        case QEvent::KeyPress: DeliverKey(static_cast<QKeyEvent*>(Event), true); return true;
        case QEvent::KeyRelease: DeliverKey(static_cast<QKeyEvent*>(Event), false); return true;
        case QEvent::FocusOut: FAltGrHeld = false; break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: DeliverMouse(static_cast<QMouseEvent*>(Event)); return true;
        case QEvent::Wheel: DeliverWheel(static_cast<QWheelEvent*>(Event)); return true;
        case QEvent::WindowStateChange:
            QWindow::event(Event);
            DeliverStateChange(static_cast<QWindowStateChangeEvent*>(Event));
            PaintIfSeen(false);
            return true;
        case QEvent::Close:
            // An accepted close would destroy the drawable under the context: run the
            // form's own close instead, which hides the window and ends the application.
            Event->ignore();
            Deliver(WM_CLOSE, 0, 0);
            return true;
        default: break;
    }
    return QWindow::event(Event);
}

// --- forms ---

TForm::TForm() = default;

TForm::~TForm() {
    std::vector<TForm*>& released = gPlatform.Released;
    released.erase(std::remove(released.begin(), released.end(), this), released.end());
    if (Application && Application->FMainForm == this) Application->FMainForm = nullptr;
    // Owned components (the timer among them) go before the window.
    DestroyComponents();
    FWindow.reset();
}

void TForm::Create(TComponent* Owner) {
    if (Owner) Owner->InsertComponent(this);
    LoadResource();
}

void TForm::ApplyResource(const TFormResource& Resource) {
    FResource = Resource;
    FCaption = Resource.Caption;
}

HWND TForm::Handle() {
    if (!FWindow) {
        ApplyPendingIcon();
        FWindow = std::make_unique<TWindowObject>(this);
        FormWindow* window = FWindow->QtWindow.get();
        window->setTitle(QString::fromStdString(FCaption));
        // The client area stands in the frame's place until the frame's margins are known;
        // the position counts without the frame (static gravity) from here on.
        if (ResourceFrame(FResource).isEmpty()) {
            window->resize(kDefaultClientWidth, kDefaultClientHeight);
            window->JoinCascade();
        }
        window->setGeometry(window->PlacedFrame());
        window->create();
    }
    return FWindow.get();
}

bool TForm::HandleAllocated() const { return FWindow != nullptr; }

std::string TForm::Caption() const { return FCaption; }

void TForm::SetCaption(const std::string& Value) {
    FCaption = Value;
    if (FWindow) FWindow->QtWindow->setTitle(QString::fromStdString(Value));
}

int TForm::ClientWidth() const { return FWindow ? FWindow->QtWindow->ClientWidth() : 0; }
int TForm::ClientHeight() const { return FWindow ? FWindow->QtWindow->ClientHeight() : 0; }
void TForm::SetClientWidth(int Value) { Handle()->QtWindow->SetClientSize(Value, ClientHeight()); }
void TForm::SetClientHeight(int Value) { Handle()->QtWindow->SetClientSize(ClientWidth(), Value); }
bool TForm::Visible() const { return FWindow && FWindow->QtWindow->isVisible(); }
bool TForm::CanBeSeen() const { return FWindow && FWindow->QtWindow->CanBeSeen(); }

void TForm::Show() { Handle()->QtWindow->show(); }

int TForm::Left() const { return FWindow ? FWindow->QtWindow->FrameTopLeft().x() : 0; }
int TForm::Top() const { return FWindow ? FWindow->QtWindow->FrameTopLeft().y() : 0; }
void TForm::SetLeft(int Value) { Handle()->QtWindow->MoveFrame(Value, Top()); }
void TForm::SetTop(int Value) { Handle()->QtWindow->MoveFrame(Left(), Value); }

void TForm::Invalidate() {
    if (Visible()) FWindow->QtWindow->PostPaint();
}

double TForm::DevicePixelRatio() const {
    if (FWindow) return FWindow->QtWindow->devicePixelRatio();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

void TForm::Close() {
    TCloseAction action = TCloseAction::caHide;
    if (OnClose) OnClose(this, action);
    if (action == TCloseAction::caNone) return;
    CloseWindow();
    if (action == TCloseAction::caFree && !IsMainForm()) Release();
}

void TForm::CloseWindow() {
    if (FWindow) FWindow->QtWindow->hide();
    if (IsMainForm()) Application->Terminate();
}

bool TForm::IsMainForm() const { return Application && Application->MainForm() == this; }

void TForm::Release() {
    if (IsMainForm()) CloseWindow();
    std::vector<TForm*>& released = gPlatform.Released;
    if (std::find(released.begin(), released.end(), this) == released.end()) released.push_back(this);
    if (gPlatform.HandlersRunning == 0) PostReleases();
}

// --- the form's events ---

namespace {

// A mouse message's shift state from its own words, for a message the window did not deliver
// (one a program sends itself): no Alt there.
TShiftState ShiftOfKeys(WPARAM Keys) {
    TShiftState shift;
    if (Keys & MK_SHIFT) shift << TShiftFlag::ssShift;
    if (Keys & MK_CONTROL) shift << TShiftFlag::ssCtrl;
    if (Keys & MK_LBUTTON) shift << TShiftFlag::ssLeft;
    if (Keys & MK_RBUTTON) shift << TShiftFlag::ssRight;
    if (Keys & MK_MBUTTON) shift << TShiftFlag::ssMiddle;
    return shift;
}

enum class TButtonAction { Down, Up, Double };
struct ButtonEvent {
    UINT Msg;
    TMouseButton Button;
    TButtonAction Action;
};
constexpr ButtonEvent kButtonEvents[] = {
    {WM_LBUTTONDOWN, TMouseButton::mbLeft, TButtonAction::Down},
    {WM_LBUTTONUP, TMouseButton::mbLeft, TButtonAction::Up},
    {WM_LBUTTONDBLCLK, TMouseButton::mbLeft, TButtonAction::Double},
    {WM_RBUTTONDOWN, TMouseButton::mbRight, TButtonAction::Down},
    {WM_RBUTTONUP, TMouseButton::mbRight, TButtonAction::Up},
    {WM_RBUTTONDBLCLK, TMouseButton::mbRight, TButtonAction::Double},
    {WM_MBUTTONDOWN, TMouseButton::mbMiddle, TButtonAction::Down},
    {WM_MBUTTONUP, TMouseButton::mbMiddle, TButtonAction::Up},
    {WM_MBUTTONDBLCLK, TMouseButton::mbMiddle, TButtonAction::Double},
};

// The message's words as signed 16-bit values: left of or above the client area is negative.
int SignedLow(uint32_t Value) { return static_cast<int16_t>(LoWord(Value)); }
int SignedHigh(uint32_t Value) { return static_cast<int16_t>(HiWord(Value)); }

}  // namespace

void TForm::WndProc(TMessage& Message) {
    const FormWindow::TMessageInput* input = FWindow ? FWindow->QtWindow->InputOf(Message) : nullptr;
    const auto shiftOfKeys = [&] { return input ? input->Shift : ShiftOfKeys(Message.WParam); };
    const auto runKeyEvent = [&](const TKeyEvent& Event) {
        if (!Event) return;
        WORD key = static_cast<WORD>(Message.WParam);
        Event(this, key, input ? input->Shift : TShiftState());
        Message.WParam = key;
    };
    const int x = SignedLow(static_cast<uint32_t>(Message.LParam));
    const int y = SignedHigh(static_cast<uint32_t>(Message.LParam));
    switch (Message.Msg) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: runKeyEvent(OnKeyDown); return;
        case WM_KEYUP:
        case WM_SYSKEYUP: runKeyEvent(OnKeyUp); return;
        case WM_SIZE: Resize(); return;
        case WM_CLOSE: Close(); return;
        case WM_MOUSEMOVE:
            if (OnMouseMove) OnMouseMove(this, shiftOfKeys(), x, y);
            return;
        case WM_MOUSEWHEEL: {
            // The words hold the screen position.
            const QPoint client = input ? input->Client : FWindow ? FWindow->QtWindow->ClientOfScreen(x, y) : QPoint();
            bool handled = false;
            if (OnMouseWheel) OnMouseWheel(this, shiftOfKeys(), SignedHigh(Message.WParam), client.x(), client.y(), handled);
            Message.Result = handled ? 1 : 0;
            return;
        }
        default: break;
    }
    for (const ButtonEvent& b : kButtonEvents) {
        if (b.Msg != Message.Msg) continue;
        TShiftState shift = shiftOfKeys();
        if (b.Action == TButtonAction::Up) {
            if (OnMouseUp) OnMouseUp(this, b.Button, shift, x, y);
            return;
        }
        if (b.Action == TButtonAction::Double) {
            if (b.Button == TMouseButton::mbLeft && OnDblClick) OnDblClick(this);
            shift << TShiftFlag::ssDouble;
        }
        if (OnMouseDown) OnMouseDown(this, b.Button, shift, x, y);
        return;
    }
}

void TForm::Resize() {
    if (OnResize) OnResize(this);
}

// --- screen ---

namespace {
QSize ScreenDeviceSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return QSize();
    const qreal ratio = screen->devicePixelRatio();
    return QSize(ToDevice(screen->geometry().width(), ratio), ToDevice(screen->geometry().height(), ratio));
}
}  // namespace

int TScreen::Width() const { return ScreenDeviceSize().width(); }
int TScreen::Height() const { return ScreenDeviceSize().height(); }

BOOL ShowWindow(HWND Window, int Command) {
    if (!Window) return 0;
    FormWindow* window = Window->QtWindow.get();
    const BOOL wasVisible = window->isVisible();
    const Qt::WindowStates target = Command == SW_SHOWMAXIMIZED ? Qt::WindowMaximized : Qt::WindowNoState;
    // Only a real change comes back as a state change, which then is ours, not the user's.
    window->ProgrammaticStatePending = window->windowStates() != target;
    window->ProgrammaticState = target;
    if (target == Qt::WindowMaximized) window->showMaximized();
    else window->showNormal();
    return wasVisible;
}

QWindow* PlatformTesting::QtWindowOf(HWND Window) { return Window ? Window->QtWindow.get() : nullptr; }

void PlatformTesting::SetDevicePixelRatio(HWND Window, double Ratio) {
    if (Window) Window->QtWindow->SetRatioForTests(Ratio);
}
