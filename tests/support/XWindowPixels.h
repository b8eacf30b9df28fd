// The X server's picture of a window, for tests that compare what the window shows. Apart from
// TestSupport: Xlib's names clash with the platform's.
#pragma once

#include <QImage>

class QWindow;

// The window's pixels as the X server holds them, RGB rows from the top, once every request of
// the program's connection has reached the server; a null image when they cannot be read.
QImage XWindowPixels(QWindow* Shown);
