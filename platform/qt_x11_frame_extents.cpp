// The X11 frame extents: the margins an X window manager publishes (_NET_FRAME_EXTENTS), read
// through xcb on Qt's connection, and the native event filter that places a window when they
// come. Not the placement itself (qt_placement.cpp); nothing of it runs on Wayland.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <QGuiApplication>
#include <qguiapplication_platform.h>
#include <xcb/xcb.h>

#include "internal.h"

// The X connection, none on Wayland.
xcb_connection_t* XConnection() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

namespace {

xcb_atom_t InternAtom(xcb_connection_t* Connection, const char* Name) {
    xcb_intern_atom_reply_t* interned = xcb_intern_atom_reply(
        Connection, xcb_intern_atom(Connection, 0, static_cast<uint16_t>(strlen(Name)), Name), nullptr);
    const xcb_atom_t atom = interned ? interned->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(interned);
    return atom;
}

// The property in which an X window manager publishes a window's frame extents.
xcb_atom_t FrameExtentsAtom(xcb_connection_t* Connection) {
    if (gQt.ExtentsAtomOn != Connection) {
        gQt.ExtentsAtom = InternAtom(Connection, "_NET_FRAME_EXTENTS");
        gQt.ExtentsAtomOn = Connection;
    }
    return gQt.ExtentsAtom;
}

// Whether the X window manager publishes frame extents at all (_NET_FRAME_EXTENTS among its
// _NET_SUPPORTED); once it did, taken as so for the connection.
bool PublishesFrameExtents(xcb_connection_t* Connection) {
    if (gQt.PublishingOn == Connection) return true;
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
    if (publishes) gQt.PublishingOn = Connection;
    return publishes;
}

// The frame extents that an X window manager published on the window, in device pixels;
// nothing on Wayland, before the native window exists or while there are none.
std::optional<QMargins> PublishedFrameExtents(const QWindow& Window) {
    xcb_connection_t* connection = gQt.System.ExtentsConnection;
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

bool FormWindow::nativeEventFilter(const QByteArray& EventType, void* Message, qintptr*) {
    if (EventType != "xcb_generic_event_t" || !handle()) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(Message);
    if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY) return false;
    const auto* change = static_cast<const xcb_property_notify_event_t*>(Message);
    if (change->window == static_cast<xcb_window_t>(winId()) && change->atom == FrameExtentsAtom(gQt.System.ExtentsConnection))
        ApplyPlacement();
    return false;
}

QMargins FormWindow::FrameMargins() const {
    const std::optional<QMargins> extents = PublishedFrameExtents(*this);
    // A window manager that publishes extents has not framed the window yet: Qt's margins,
    // read off a frame it has not yet moved the client into, can be wrong then.
    xcb_connection_t* connection = gQt.System.ExtentsConnection;
    if (!extents) return connection && PublishesFrameExtents(connection) ? QMargins() : frameMargins();
    const qreal ratio = devicePixelRatio();
    return QMargins(qRound(extents->left() / ratio), qRound(extents->top() / ratio), qRound(extents->right() / ratio),
                    qRound(extents->bottom() / ratio));
}
