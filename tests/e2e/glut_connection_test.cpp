// End-to-end: the X server refuses GLUT's own connection, although the display opened when the
// viewer probed it and Qt connected (a server with one client slot left, which Qt takes). The
// error box shows GLUT's text, and the viewer ends with exit code 0 once it is closed.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "viewer.h"

namespace e2e {
namespace {

// Whether a window of the tree under `Window` is viewable with this title (_NET_WM_NAME), read
// through a connection of the test's own: xdotool needs a client slot, which the test holds.
bool ShowsWindowTitled(::Display* X, ::Window Window, const std::string& Title) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(X, Window, &attributes) && attributes.map_state == IsViewable) {
        Atom type;
        int format;
        unsigned long count, remaining;
        unsigned char* name = nullptr;
        if (XGetWindowProperty(X, Window, XInternAtom(X, "_NET_WM_NAME", False), 0, 256, False, AnyPropertyType,
                               &type, &format, &count, &remaining, &name) == Success &&
            name) {
            const bool titled = std::string(reinterpret_cast<char*>(name), count) == Title;
            XFree(name);
            if (titled) return true;
        }
    }
    ::Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(X, Window, &root, &parent, &children, &count)) return false;
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i) found = ShowsWindowTitled(X, children[i], Title);
    if (children) XFree(children);
    return found;
}

TEST(GlutConnectionTest, RefusedConnectionGivesTheErrorBoxWithGlutsTextAndExitCode0) {
    XSession x;
    const std::string display = x.Environment().at("DISPLAY");
    // Every client slot taken, then one given back: the viewer's probe and then Qt take it.
    std::vector<::Display*> held;
    while (::Display* connection = XOpenDisplay(display.c_str())) held.push_back(connection);
    ASSERT_GE(held.size(), 2u) << "the server took no clients";
    XCloseDisplay(held.back());
    held.pop_back();
    ::Display* watcher = held.front();
    XSync(watcher, False);  // the server has seen the slot go

    Child app({kProgram}, x.Environment(), kAssets);
    const bool boxShown = WaitUntil([&] {
        return !app.Running() || ShowsWindowTitled(watcher, DefaultRootWindow(watcher), "teapot");
    });
    for (::Display* connection : held) XCloseDisplay(connection);
    ASSERT_TRUE(boxShown) << "no box";
    ASSERT_TRUE(app.Running()) << "ended without a box, exit code " << app.WaitExit().value_or(-1);

    const WindowId box = x.FindWindow(kMessageBoxTitle);
    std::string text;
    EXPECT_TRUE(x.WaitForPicture(box, [&](const Image& Shot) {
        text = ReadText(Shot, "pol");
        return text.find("GLUT") != std::string::npos && text.find("display") != std::string::npos;
    })) << "the box reads: " << text;
    x.Key(box, "Return");
    EXPECT_EQ(app.WaitExit(), 0);
}

}  // namespace
}  // namespace e2e
