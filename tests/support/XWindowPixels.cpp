// Reads a window's pixels from the X server through the program's own connection.
#include "XWindowPixels.h"

#include <QGuiApplication>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

QImage XWindowPixels(QWindow* Shown) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return QImage();
    // The swap's requests travel on this connection: all of them reach the server first.
    XSync(display, False);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, Shown->winId(), &attributes)) return QImage();
    XImage* x = XGetImage(display, Shown->winId(), 0, 0, static_cast<unsigned>(attributes.width),
                          static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!x) return QImage();
    // Each channel's place in the pixel value follows from its mask.
    const unsigned long masks[3] = {x->red_mask, x->green_mask, x->blue_mask};
    QImage picture(attributes.width, attributes.height, QImage::Format_RGB888);
    for (int y = 0; y < attributes.height; ++y)
        for (int px = 0; px < attributes.width; ++px) {
            const unsigned long value = XGetPixel(x, px, y);
            uchar* out = picture.scanLine(y) + px * 3;
            for (int c = 0; c < 3; ++c) out[c] = static_cast<uchar>((value & masks[c]) >> __builtin_ctzl(masks[c]));
        }
    XDestroyImage(x);
    return picture;
}
