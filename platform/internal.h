// Shared inside platform/ only: the Qt objects behind window handles, device and rendering
// contexts, the Qt side's state (gQt, with the window system chosen once), and the calls the
// platform's Qt files make on each other. Not the Qt-free state (state.h).
#pragma once

#include <QAbstractNativeEventFilter>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPointer>
#include <QWindow>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>

#include "platform.h"
#include "platform_testing.h"
#include "state.h"

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class QWindowStateChangeEvent;
struct xcb_connection_t;

// The Qt window behind a form: turns Qt's events into the form's window messages.
class FormWindow : public QWindow, public QAbstractNativeEventFilter {
public:
    explicit FormWindow(TWindowObject* Owner);
    ~FormWindow() override;
    TWindowObject* Owner() const { return FOwner; }
    // Client area in device pixels.
    int ClientWidth() const;
    int ClientHeight() const;
    // Sets the client area in device pixels, held as HeldClientSize holds it; from then on the
    // form's size is its own.
    void SetClientSize(int Width, int Height);
    // A client area in logical pixels, held within the largest whose device size the GL viewport
    // takes whole.
    QSize HeldClientSize(const QSize& Logical) const;
    // The outer frame the form asks for, round the window manager's margins as they are now:
    // its resource's; without one, round its client area where the cascade puts it; with a
    // resource and a size of its own, that size at the resource's place; with a position of its
    // own (MoveFrame), at that position.
    QRect PlacedFrame() const;
    // The window manager's frame margins in logical pixels: on X11 the extents it publishes,
    // since Qt's own, taken from the frame window, can come while the window manager has not
    // yet moved the client into its place in the frame (0, 0, 2, 25 for openbox's 1, 20, 1, 5);
    // none until it publishes them. Qt's own where the window manager publishes no extents.
    QMargins FrameMargins() const;
    // Shown, not minimised and exposed. Qt's Wayland window stops being exposed when the
    // compositor sends no frame callback for a while (100 ms by default).
    bool CanBeSeen() const;
    // A form without a resource joins the cascade when its window is made: the first stands in
    // the middle of its screen's free area, each later one a step right of and below the last
    // one's place, or in the middle again where its frame would leave that area.
    void JoinCascade();
    // The outer frame's top-left in device pixels: where it stands once the window is placed
    // on screen, where the form asks for it before that and on Wayland.
    QPoint FrameTopLeft() const;
    // Gives the form a position of its own for its outer frame, in device pixels held within
    // X11's range, and moves the window there (not on Wayland, where the compositor places
    // windows).
    void MoveFrame(int Left, int Top);
    // The state that ShowWindow asked for, so its own state change is not taken for the user's.
    Qt::WindowStates ProgrammaticState;
    bool ProgrammaticStatePending = false;
    // What the message being delivered brings beside its words: the keys and buttons held,
    // Alt included, and the client position (the wheel's words hold the screen's). Null for a
    // message the window is not delivering, a copy of the record delivered counts as it.
    struct TMessageInput {
        TMessage Message;
        TShiftState Shift;
        QPoint Client;  // device pixels
    };
    const TMessageInput* InputOf(const TMessage& Message) const;
    // A screen position in device pixels as a client position.
    QPoint ClientOfScreen(int X, int Y) const;
    // Posts one paint request unless one is on its way already (TForm::Invalidate).
    void PostPaint();
    // The device pixel ratio that the client size counts with: the window's, or the one a test set.
    qreal Ratio() const;
    // After a change of the ratio: the new client size as a size message, if it is new.
    void FollowRatio();
    void SetRatioForTests(qreal Ratio);

protected:
    bool event(QEvent* Event) override;
    // Places the window when the X window manager publishes its frame's margins.
    bool nativeEventFilter(const QByteArray& EventType, void* Message, qintptr* Result) override;

private:
    void Deliver(UINT Msg, WPARAM WParam, LPARAM LParam, TShiftState Shift = {}, QPoint Client = {});
    void DeliverSize();
    bool UndoRoundedResize();
    void DeliverPaint();
    void DeliverKey(const QKeyEvent* Key, bool Pressed);
    void DeliverMouse(const QMouseEvent* Mouse);
    void DeliverWheel(const QWheelEvent* Wheel);
    void DeliverStateChange(const QWindowStateChangeEvent* Change);
    void ApplyPlacement();
    QRect PlacedFrame(const QMargins& Margins) const;
    // The nearest logical position whose device pixels lie within X11's coordinate range.
    QPoint WithinXRange(const QPointF& Logical) const;
    // Where this form asks its frame to stand, as the base of the next one in the cascade: with
    // the next one's margins while this one is not yet decorated (the window manager may frame
    // the later form first), which its own will be.
    QPoint CascadeBase(const QMargins& Margins) const;
    void PaintIfSeen(bool Exposing);
    // A form that is gone or has a place of its own is no longer the one the next
    // default-placed form follows: the one it followed is again.
    void LeaveCascade();
    TWindowObject* FOwner;
    const TMessageInput* FDelivering = nullptr;  // set around each delivery, so deliveries nest
    bool FPlacementApplied = false;
    bool FAltGrHeld = false;  // Qt shows AltGr in no modifier
    long long FWheelSum = 0;  // wheel deltas not yet sent: less than a notch
    bool FOwnClientSize = false;  // set by SetClientSize: the resource's size no longer applies
    bool FPaintPosted = false;  // a paint request waits in the event queue
    bool FSeen = false;  // CanBeSeen at the last expose or state change
    std::optional<QSize> FDeliveredSize;  // device pixels, in the last size message
    std::optional<qreal> FRatioForTests;
    QSize FNormalSize;  // logical pixels: the size asked for or last taken in the normal state
    bool FUndoingRounding = false;  // the size was set again after Qt's rounding
    std::optional<QPoint> FOwnPosition;  // the frame's own top-left, logical pixels
    // The default-placed form this one cascades from, and where that one asked to stand when
    // last seen (it stays the base once that form is gone).
    QPointer<FormWindow> FCascadeFrom;
    mutable std::optional<QPoint> FCascadeFromPlace;
};

// A form's side of the context binding (see qt_context.cpp): its own rendering context, the
// surface that context draws into while bound to the form, and where the next swap puts what
// it captures. The surface changes by two explicit steps that the form's window takes.
class TFormBinding {
public:
    HGLRC Context = nullptr;  // its own: the last that wglMakeCurrent bound to it
    TFramePixels* Capture = nullptr;  // where the next swap puts its frame (CaptureNextSwap)
    TDepthSample* DepthCapture = nullptr;  // where it puts a depth value (CaptureDepthAtNextSwap)

    // The window's first expose since it was shown: its surface has the size the window system
    // gave it, decoration included, and the context moves from its offscreen surface to it.
    void WindowExposed();
    // The window was hidden: until its next first expose the context draws offscreen again.
    void WindowHidden();
    // Where the form's context is to draw: its offscreen surface, or the window.
    bool DrawsOffscreen() const;
    // The context was just bound to this form, on the surface that DrawsOffscreen names.
    void Bound();
    // Bound offscreen: no frame of it reaches the screen.
    bool BoundOffscreen() const { return FBoundOffscreen; }
    // A step changed the surface since the context was last bound to this form.
    bool SurfaceSwitched() const { return FSwitched; }

private:
    void Switch(bool Exposed);
    bool FExposed = false;  // exposed since it was last shown
    bool FBoundOffscreen = false;
    bool FSwitched = false;
};

struct TDeviceContext {
    TWindowObject* Window = nullptr;
    int PixelFormat = 0;  // 0 until SetPixelFormat confirmed the window's format
    TFormBinding Binding;
};

// What an HWND points at: the form's Qt window and its one device context.
struct TWindowObject {
    explicit TWindowObject(TForm* Owner);
    ~TWindowObject();

    TForm* Form;
    std::unique_ptr<FormWindow> QtWindow;
    TDeviceContext DC;
};

// --- the GL state the platform touches ---
// Each piece of a context's state that Qt's binding, the opaque-alpha clear before a swap or a
// read from the window changes (see qt_context.cpp): the one list that the state kept across a
// binding and the scoped guards of the platform's own drawing and reading are taken from.
enum class TGLItem {
    DrawFramebuffer,
    ReadFramebuffer,
    Renderbuffer,
    PackBuffer,
    ActiveTexture,
    Texture2D,
    Viewport,
    ClearColor,
    ColorMask,
    Scissor,
    PixelTransfer,  // pixel transfer and pack modes, read buffer: pushed and popped
    Count
};

// The values of those items, as they were taken.
struct TGLState {
    struct TValue {
        GLint Int[4] = {0, 0, 0, 0};
        GLfloat Float[4] = {0, 0, 0, 0};
        GLboolean Bool[4] = {0, 0, 0, 0};
        bool Taken = false;  // the context has the item, and it was taken
    };
    TValue Values[static_cast<int>(TGLItem::Count)];
    TValue& operator[](TGLItem Item) { return Values[static_cast<int>(Item)]; }
    const TValue& operator[](TGLItem Item) const { return Values[static_cast<int>(Item)]; }
};

// The state of a GL context itself, whichever form it is bound to.
struct TRenderContext {
    // Where the context draws while its window may not be bound yet (see qt_context.cpp); it
    // outlives the context.
    std::unique_ptr<QOffscreenSurface> Offscreen;
    QOpenGLContext Context;
    // The bindings and viewport its form set, kept while Qt binds the context again.
    TGLState Kept;
    bool HasKept = false;
    GLuint WindowFramebuffer = 0;  // the window's own framebuffer when they were taken
};

// The window system that Qt runs, chosen once when the runtime starts: what the rest asks of it.
struct TWindowSystem {
    // The compositor places windows: a client can neither place its window nor read where it
    // stands (Wayland).
    bool CompositorPlaces = false;
    // A window's context binds to it only after its first expose, until then to an offscreen
    // surface (Wayland; qt_context.cpp).
    bool BindsAfterFirstExpose = false;
    // The application object is kept to the end of the process, not destroyed (Wayland; StopRuntime).
    bool KeepsApplicationToTheEnd = false;
    // Qt sizes a window from its frame with rounded margins, which the form undoes (Wayland;
    // FormWindow::UndoRoundedResize).
    bool RoundsFrameMargins = false;
    // Where frame extents come from: the X connection on which the window manager may publish
    // them (qt_x11_frame_extents.cpp), or none, where Qt's own margins are all there is.
    xcb_connection_t* ExtentsConnection = nullptr;
};

// The Qt side's state beside gPlatform: StartRuntime and StopRuntime reset it whole with it.
struct TQtState {
    TWindowSystem System;
    // The last form that joined the cascade and is still there; none: the next one is centred.
    QPointer<FormWindow> LastCascaded;
    // The icon that SetIcon is decoding (see qt_application.cpp).
    std::future<QImage> PendingIcon;
    // The X connection that the frame extents' atom was interned on, and the atom; the one whose
    // window manager was seen to publish frame extents (qt_x11_frame_extents.cpp).
    xcb_connection_t* ExtentsAtomOn = nullptr;
    uint32_t ExtentsAtom = 0;
    xcb_connection_t* PublishingOn = nullptr;
    TScreen Screen;  // holds nothing: it asks Qt each time
};

extern TQtState gQt;

// The fixed surface format every form window is created with: what SetPixelFormat confirms.
QSurfaceFormat FormSurfaceFormat();

// Makes the window's own context current, or none when it has none (see qt_context.cpp).
// Again binds it even when it is current already: Qt resizes its buffers inside makeCurrent
// on some window systems.
void UseWindowContext(TWindowObject* Window, bool Again = false);
// Leaves no context current when the window's own is.
void ReleaseWindowContext(TWindowObject* Window);
// GL_MAX_VIEWPORT_DIMS in device pixels: asked once, of the bound context or, with none bound,
// of one of its own; X11's coordinate limit while the GL implementation gives none.
QSize MaxViewportSize();

// X11's coordinate range, in device pixels.
constexpr int kMinXCoordinate = -32768;
constexpr int kMaxXCoordinate = 32767;

// Device pixels from Qt's logical, possibly fractional, ones.
inline int ToDevice(qreal Logical, qreal Ratio) { return qRound(Logical * Ratio); }

// The frame a form's resource asks for, in logical pixels; empty for a form without one
// (qt_placement.cpp).
QRect ResourceFrame(const TFormResource& Resource);

// The X connection, none on Wayland (qt_x11_frame_extents.cpp); StartRuntime asks it once.
xcb_connection_t* XConnection();

// Sets the icon that SetIcon is decoding, once it is decoded (see qt_application.cpp); the
// first window of the program is made after it.
void ApplyPendingIcon();

// Runs a callback of the viewer's code as a handler at that place; an exception that escapes
// it goes to the application's error report instead of through Qt.
void GuardedCall(const TErrorPlace& Place, const std::function<void()>& Call);

// Asks the event loop to destroy the released forms, unless it was asked already; the loop
// does so when it next runs outside every handler (see qt_application.cpp).
void PostReleases();
// Destroys the released forms now: the event loop's request, and the runtime's stop.
void DestroyReleasedForms();

// The window system's modal box for a dialog (TShowBox): what the runtime installs.
int ShowQtBox(const PlatformTesting::DialogRecord& Box, HWND Owner);
// Installs Qt's own translations for the user's language (the boxes' button texts) in the
// application object that has just started.
void LoadQtTranslations();
