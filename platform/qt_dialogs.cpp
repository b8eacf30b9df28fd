// The window system's side of the dialogs: the modal box on QMessageBox, tied to the form's
// window. Which dialog shows what, and the tests' sink, are in core_dialogs.cpp.
#include <QMessageBox>
#include <QGuiApplication>

#include "internal.h"

namespace {

// The window a new dialog should stay on top of, or null.
QWindow* DialogParentWindow(HWND Owner) {
    if (Owner && Owner->QtWindow) return Owner->QtWindow.get();
    TForm* main = Application ? Application->MainForm() : nullptr;
    if (main && main->HandleAllocated()) return main->Handle()->QtWindow.get();
    return QGuiApplication::focusWindow();
}

std::string ApplicationTitle() { return QGuiApplication::applicationName().toStdString(); }

}  // namespace

// Shows a real modal box: it runs its own event loop, so windows keep repainting and
// timers keep ticking while it is open.
int ShowQtBox(const PlatformTesting::DialogRecord& Box, HWND Owner) {
    using Kind = PlatformTesting::DialogRecord::Kind;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    std::string title = ApplicationTitle();
    switch (Box.What) {
        case Kind::Message: break;
        case Kind::Box:
            if (Box.Flags & MB_ICONINFORMATION) icon = QMessageBox::Information;
            title = Box.Caption;
            break;
        case Kind::Error: icon = QMessageBox::Critical; break;
    }
    QMessageBox box(icon, QString::fromStdString(title), QString::fromStdString(Box.Text), QMessageBox::Ok);
    // QMessageBox wants a QWidget parent, which our forms are not: tie it to the window instead.
    box.winId();
    if (QWindow* parent = DialogParentWindow(Owner)) box.windowHandle()->setTransientParent(parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    // Forms released while it was open go once the code that opened it has gone on.
    if (gPlatform.HandlersRunning == 0) PostReleases();
    return IDOK;
}
