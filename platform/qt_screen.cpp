// TScreen, ShowWindow and the test hooks on a form's Qt window. Not the form window itself
// (qt_form.cpp).
#include <QGuiApplication>
#include <QScreen>

#include "internal.h"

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
