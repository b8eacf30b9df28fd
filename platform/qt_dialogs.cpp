// Modal dialogs (message, message box, error box) on QMessageBox, and the seam that lets
// tests receive their texts instead.
#include <QMessageBox>
#include <QGuiApplication>

#include "internal.h"

namespace {

std::vector<PlatformTesting::DialogRecord>* gDialogSink = nullptr;

// Shows a real modal box: it runs its own event loop, so windows keep repainting and
// timers keep ticking while it is open.
int RunBox(QMessageBox::Icon Icon, const std::string& Text, const std::string& Title, HWND Owner) {
    QMessageBox box(Icon, QString::fromStdString(Title), QString::fromStdString(Text), QMessageBox::Ok);
    // QMessageBox wants a QWidget parent, which our forms are not: tie it to the window instead.
    box.winId();
    if (QWindow* parent = DialogParentWindow(Owner)) box.windowHandle()->setTransientParent(parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    return IDOK;
}

std::string ApplicationTitle() { return QGuiApplication::applicationName().toStdString(); }

}  // namespace

QWindow* DialogParentWindow(HWND Owner) {
    if (Owner && Owner->Window) return Owner->Window.get();
    TForm* main = Application ? Application->MainForm() : nullptr;
    if (main && main->HandleAllocated()) return main->Handle()->Window.get();
    return QGuiApplication::focusWindow();
}

void ShowMessage(const std::string& Text) {
    if (gDialogSink) {
        gDialogSink->push_back({PlatformTesting::DialogRecord::Kind::Message, Text, "", MB_OK});
        return;
    }
    RunBox(QMessageBox::NoIcon, Text, ApplicationTitle(), nullptr);
}

int MessageBox(HWND Owner, const std::string& Text, const std::string& Caption, UINT Flags) {
    if (gDialogSink) {
        gDialogSink->push_back({PlatformTesting::DialogRecord::Kind::Box, Text, Caption, Flags});
        return IDOK;
    }
    const auto icon = (Flags & MB_ICONINFORMATION) ? QMessageBox::Information : QMessageBox::NoIcon;
    return RunBox(icon, Text, Caption, Owner);
}

void TApplication::ShowException(const Exception& E) {
    if (gDialogSink) {
        gDialogSink->push_back({PlatformTesting::DialogRecord::Kind::Error, E.Message(), "", MB_OK});
        return;
    }
    RunBox(QMessageBox::Critical, E.Message(), ApplicationTitle(), nullptr);
}

void PlatformTesting::CaptureDialogs(std::vector<DialogRecord>* Sink) { gDialogSink = Sink; }
