// Real message boxes, shown and answered in the program: the buttons and icon of each flag
// combination, their texts from Qt's translations in the user's language (the test runs under
// an English and a Polish locale), the default button with the focus, and what each button,
// Enter, Esc and the close box return.
#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "TestSupport.h"

namespace {

using Button = QMessageBox::StandardButton;

struct Row {
    const char* Name;
    UINT Flags;
    std::vector<int> Ids;         // the buttons, the default first
    std::vector<Button> Buttons;  // the same, as Qt's
    QMessageBox::Icon Icon;
    int Escape;                   // what Esc and the close box return
};

const Row kRows[] = {
    {"MB_OK", MB_OK, {IDOK}, {QMessageBox::Ok}, QMessageBox::NoIcon, IDOK},
    {"MB_OKCANCEL | MB_ICONINFORMATION", MB_OKCANCEL | MB_ICONINFORMATION, {IDOK, IDCANCEL},
     {QMessageBox::Ok, QMessageBox::Cancel}, QMessageBox::Information, IDCANCEL},
    {"MB_YESNOCANCEL | MB_ICONQUESTION", MB_YESNOCANCEL | MB_ICONQUESTION, {IDYES, IDNO, IDCANCEL},
     {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}, QMessageBox::Question, IDCANCEL},
    {"MB_YESNO | MB_ICONWARNING", MB_YESNO | MB_ICONWARNING, {IDYES, IDNO}, {QMessageBox::Yes, QMessageBox::No},
     QMessageBox::Warning, IDNO},
    {"MB_OK | MB_ICONERROR", MB_OK | MB_ICONERROR, {IDOK}, {QMessageBox::Ok}, QMessageBox::Critical, IDOK},
    // Button sets of other values fall back to OK.
    {"MB_ABORTRETRYIGNORE (2)", 0x02, {IDOK}, {QMessageBox::Ok}, QMessageBox::NoIcon, IDOK},
};

// The button texts, without their shortcut marks, by language.
const std::map<Button, QString> kEnglish = {
    {QMessageBox::Ok, "OK"}, {QMessageBox::Cancel, "Cancel"}, {QMessageBox::Yes, "Yes"}, {QMessageBox::No, "No"}};
const std::map<Button, QString> kPolish = {
    {QMessageBox::Ok, "OK"}, {QMessageBox::Cancel, "Anuluj"}, {QMessageBox::Yes, "Tak"}, {QMessageBox::No, "Nie"}};

// Shows a box with the flags and, once it is up, hands it to Act, which must close it; returns
// what MessageBox returned.
int ShowAndAct(UINT Flags, const std::function<void(QMessageBox&)>& Act) {
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            poll.stop();
            Act(*box);
        }
    });
    poll.start();
    return MessageBox(nullptr, "Czy na pewno?", "Pytanie", Flags);
}

void SendKey(QMessageBox& Box, int Key) {
    QKeyEvent press(QEvent::KeyPress, Key, Qt::NoModifier);
    QApplication::sendEvent(&Box, &press);
}

class MessageBoxTest : public ::testing::Test {
protected:
    // Real boxes, which the tests' main turns into failures.
    void SetUp() override { PlatformTesting::OnRealDialog({}); }
};

TEST_F(MessageBoxTest, FlagsGiveTheirButtonsInTheUsersLanguageAndIcon) {
    const bool polish = QLocale().language() == QLocale::Polish;
    const std::map<Button, QString>& texts = polish ? kPolish : kEnglish;
    SCOPED_TRACE(polish ? "Polish" : "English");
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.Name);
        ShowAndAct(row.Flags, [&](QMessageBox& Box) {
            QMessageBox::StandardButtons expected;
            for (Button b : row.Buttons) expected |= b;
            EXPECT_EQ(Box.standardButtons(), expected);
            for (Button b : row.Buttons) EXPECT_EQ(Box.button(b)->text().remove('&'), texts.at(b));
            EXPECT_EQ(Box.icon(), row.Icon);
            EXPECT_EQ(Box.defaultButton(), Box.button(row.Buttons.front()));
            EXPECT_EQ(Box.focusWidget(), Box.button(row.Buttons.front())) << "the first button has not the focus";
            Box.close();
        });
    }
}

TEST_F(MessageBoxTest, ReturnsThePressedButtonEnterTheFirstAndEscOrTheCloseBoxTheEscapeOne) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.Name);
        for (size_t i = 0; i < row.Buttons.size(); ++i)
            EXPECT_EQ(ShowAndAct(row.Flags, [&](QMessageBox& Box) { Box.button(row.Buttons[i])->click(); }), row.Ids[i]);
        EXPECT_EQ(ShowAndAct(row.Flags, [](QMessageBox& Box) { SendKey(Box, Qt::Key_Return); }), row.Ids.front())
            << "Enter";
        EXPECT_EQ(ShowAndAct(row.Flags, [](QMessageBox& Box) { SendKey(Box, Qt::Key_Escape); }), row.Escape) << "Esc";
        EXPECT_EQ(ShowAndAct(row.Flags, [](QMessageBox& Box) { Box.close(); }), row.Escape) << "the close box";
    }
}

// The tests' sink records the box and answers with the button it is told, or the first.
TEST_F(MessageBoxTest, TheSinkAnswersWithTheButtonItIsTold) {
    std::vector<PlatformTesting::DialogRecord> boxes;
    PlatformTesting::CaptureDialogs(&boxes);
    EXPECT_EQ(MessageBox(nullptr, "?", "", MB_YESNO), IDYES);
    PlatformTesting::AnswerDialogs(IDNO);
    EXPECT_EQ(MessageBox(nullptr, "?", "", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBox(nullptr, "?", "", MB_OKCANCEL), IDOK) << "a button the box has not";
    PlatformTesting::CaptureDialogs(nullptr);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].Flags, MB_YESNO);
}

}  // namespace
