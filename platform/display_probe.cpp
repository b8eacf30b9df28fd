// Probes for an X display (a bare xcb connection) and a Wayland compositor (its socket): one
// connection each, closed at once. Qt's own connections are not made here.
#include "display_probe.h"

#include <xcb/xcb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "environment.h"
#include "state.h"

bool XDisplayOpens() {
    const std::string name = Variable("DISPLAY");
    if (gProcess.XProbed && name == gProcess.XProbedName) return gProcess.XOpens;
    // The bare connection, a fifth of what Xlib's takes: its set-up is all the probe needs.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    gProcess.XOpens = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    gProcess.XProbed = true;
    gProcess.XProbedName = name;
    return gProcess.XOpens;
}

std::string WaylandSocketPath() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const std::string path = name ? name : "wayland-0";
    if (path.empty() || path[0] == '/') return path;
    const std::string runtime = Variable("XDG_RUNTIME_DIR");
    return runtime.empty() ? "" : runtime + "/" + path;
}

bool WaylandDisplayOpens() {
    // A socket handed over by the parent is taken as it is, as the Wayland library does.
    if (std::getenv("WAYLAND_SOCKET")) return true;
    const std::string path = WaylandSocketPath();
    if (path.empty()) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool opens = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return opens;
}
