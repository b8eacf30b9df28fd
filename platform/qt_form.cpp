// The form window and TForm: the Qt window behind a form (creation, client size, pixel ratio,
// the event loop's events as window messages) and the form's own methods and events. Not the
// input translation (qt_input.cpp), placement (qt_placement.cpp) nor the X11 frame extents.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QtMath>
#include <QWindowStateChangeEvent>

#include "internal.h"

namespace {

// A form without a resource: its client area in logical pixels, centred on its screen.
constexpr int kDefaultClientWidth = 640;
constexpr int kDefaultClientHeight = 480;
// A viewport side, in device pixels, that any GL implementation driving a screen draws whole.
constexpr int kSurelyDrawable = 4096;

}  // namespace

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
    if (gQt.System.ExtentsConnection) qGuiApp->installNativeEventFilter(this);
}

int FormWindow::ClientWidth() const { return ToDevice(width(), Ratio()); }
int FormWindow::ClientHeight() const { return ToDevice(height(), Ratio()); }

bool FormWindow::CanBeSeen() const { return isVisible() && !(windowStates() & Qt::WindowMinimized) && isExposed(); }

QSize FormWindow::HeldClientSize(const QSize& Logical) const {
    const qreal ratio = devicePixelRatio();
    // A size that every GL implementation draws whole asks nothing of it (before the form has
    // a context, asking makes one).
    if (Logical.width() * ratio <= kSurelyDrawable && Logical.height() * ratio <= kSurelyDrawable) return Logical;
    // Whole logical pixels whose device size stays within the limit.
    const QSize limit = MaxViewportSize();
    return Logical.boundedTo(QSize(qFloor(limit.width() / ratio), qFloor(limit.height() / ratio)));
}

void FormWindow::SetClientSize(int Width, int Height) {
    const qreal ratio = devicePixelRatio();
    const QSize size = HeldClientSize(QSize(std::max(1, qRound(Width / ratio)), std::max(1, qRound(Height / ratio))));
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

FormWindow::~FormWindow() { LeaveCascade(); }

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
    const bool rounded = gQt.System.RoundsFrameMargins && !FNormalSize.isEmpty() && !FUndoingRounding && !off.isNull() &&
                         std::abs(off.width()) <= 1 && std::abs(off.height()) <= 1;
    FUndoingRounding = rounded;
    if (!rounded) {
        FNormalSize = size();
        return false;
    }
    resize(FNormalSize);
    return true;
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
