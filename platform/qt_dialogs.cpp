// The window system's side of the dialogs: the modal box on QMessageBox, tied to the form's
// window, its buttons' texts from Qt's own translations. Which dialog shows what, and the tests'
// sink, are in core_dialogs.cpp.
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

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

QMessageBox::Icon IconOf(UINT Icon) {
    switch (Icon) {
        case MB_ICONERROR: return QMessageBox::Critical;
        case MB_ICONQUESTION: return QMessageBox::Question;
        case MB_ICONWARNING: return QMessageBox::Warning;
        case MB_ICONINFORMATION: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButton StandardButtonOf(int Button) {
    switch (Button) {
        case IDCANCEL: return QMessageBox::Cancel;
        case IDYES: return QMessageBox::Yes;
        case IDNO: return QMessageBox::No;
        default: return QMessageBox::Ok;
    }
}

}  // namespace

void LoadQtTranslations() {
    auto* translator = new QTranslator(QCoreApplication::instance());  // the application's
    if (translator->load(QLocale(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;  // no translation for the language: Qt's English texts
}

// Shows a real modal box: it runs its own event loop, so windows keep repainting and
// timers keep ticking while it is open.
int ShowQtBox(const PlatformTesting::DialogRecord& Box, HWND Owner) {
    using Kind = PlatformTesting::DialogRecord::Kind;
    UINT flags = MB_OK;
    std::string title = ApplicationTitle();
    switch (Box.What) {
        case Kind::Message: break;
        case Kind::Box:
            flags = Box.Flags;
            title = Box.Caption;
            break;
        case Kind::Error: flags = MB_ICONERROR | MB_OK; break;
    }
    QMessageBox box(IconOf(BoxIcon(flags)), QString::fromStdString(title), QString::fromStdString(Box.Text));
    const std::vector<int> buttons = BoxButtons(flags);
    std::vector<QPushButton*> made;
    for (int button : buttons) made.push_back(box.addButton(StandardButtonOf(button)));
    box.setDefaultButton(made.front());
    for (size_t i = 0; i < made.size(); ++i)
        if (buttons[i] == BoxEscapeButton(flags)) box.setEscapeButton(made[i]);
    // QMessageBox wants a QWidget parent, which our forms are not: tie it to the window instead.
    box.winId();
    if (QWindow* parent = DialogParentWindow(Owner)) box.windowHandle()->setTransientParent(parent);
    box.setWindowModality(Qt::ApplicationModal);
    made.front()->setFocus();
    box.exec();
    for (size_t i = 0; i < made.size(); ++i)
        if (box.clickedButton() == made[i]) return buttons[i];
    return BoxEscapeButton(flags);
}
