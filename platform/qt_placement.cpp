// Placement of the form windows: the resource's frame, the default cascade, the window's own
// position, and the client rectangle set once the window manager's margins are known. Not where
// the margins come from (qt_x11_frame_extents.cpp).
#include <algorithm>

#include <QScreen>
#include <QtMath>

#include "internal.h"

namespace {

// A resource's values are held within X11's range before any arithmetic on them.
int WithinCoordinates(int Value) { return std::clamp(Value, kMinXCoordinate, kMaxXCoordinate); }

// Each default-placed form stands this many logical pixels right of and below the last one.
constexpr int kCascadeStep = 32;

}  // namespace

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

QRect FormWindow::PlacedFrame() const { return PlacedFrame(FrameMargins()); }

QRect FormWindow::PlacedFrame(const QMargins& Margins) const {
    const QRect resource = ResourceFrame(FOwner->Form->Resource());
    QRect frame = !resource.isEmpty() && !FOwnClientSize ? resource : QRect(QPoint(), size().grownBy(Margins));
    // A resource's frame too holds a client area that can be drawn whole.
    frame.setSize(HeldClientSize(frame.size().shrunkBy(Margins)).grownBy(Margins));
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

void FormWindow::LeaveCascade() {
    if (gQt.LastCascaded == this) gQt.LastCascaded = FCascadeFrom;
}

void FormWindow::JoinCascade() {
    FCascadeFrom = gQt.LastCascaded;
    if (FCascadeFrom) FCascadeFromPlace = FCascadeFrom->CascadeBase(FrameMargins());
    gQt.LastCascaded = this;
}

QPoint FormWindow::CascadeBase(const QMargins& Margins) const {
    const QMargins own = FrameMargins();
    return PlacedFrame(own.isNull() ? Margins : own).topLeft();
}

QPoint FormWindow::FrameTopLeft() const {
    // On screen: decorated by the window manager and put in its place (ApplyPlacement), or
    // shown where no window manager puts a frame round it.
    const QMargins margins = FrameMargins();
    const bool placed = !gQt.System.CompositorPlaces && (FPlacementApplied || (isVisible() && margins.isNull()));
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
    if (gQt.System.CompositorPlaces) return;
    // The position counts without the frame (static gravity): until ApplyPlacement has set the
    // client rectangle, the client area stands in the frame's place.
    const QMargins margins = FPlacementApplied ? FrameMargins() : QMargins();
    setPosition(*FOwnPosition + QPoint(margins.left(), margins.top()));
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
