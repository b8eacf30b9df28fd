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
#include <utility>
#include <vector>

#include "TestSupport.h"

namespace {

using Button = QMessageBox::StandardButton;

// A set of buttons by its flag value.
struct Buttons {
    const char* Name;
    UINT Flags;
    std::vector<int> Ids;         // the buttons, the default first
    std::vector<Button> Qt;       // the same, as Qt's
    int Escape;                   // what Esc and the close box return
};

const Buttons kButtonSets[] = {
    {"MB_OK", MB_OK, {IDOK}, {QMessageBox::Ok}, IDOK},
    {"MB_OKCANCEL", MB_OKCANCEL, {IDOK, IDCANCEL}, {QMessageBox::Ok, QMessageBox::Cancel}, IDCANCEL},
    {"MB_YESNOCANCEL", MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL},
     {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}, IDCANCEL},
    {"MB_YESNO", MB_YESNO, {IDYES, IDNO}, {QMessageBox::Yes, QMessageBox::No}, IDNO},
    // Other values fall back to OK: 2 (abort, retry, ignore), 5 (retry, cancel).
    {"2", 0x02, {IDOK}, {QMessageBox::Ok}, IDOK},
    {"5", 0x05, {IDOK}, {QMessageBox::Ok}, IDOK},
};

const std::pair<UINT, QMessageBox::Icon> kIcons[] = {
    {0, QMessageBox::NoIcon},
    {MB_ICONERROR, QMessageBox::Critical},
    {MB_ICONQUESTION, QMessageBox::Question},
    {MB_ICONWARNING, QMessageBox::Warning},
    {MB_ICONINFORMATION, QMessageBox::Information},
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
    for (const Buttons& set : kButtonSets)
        for (const auto& [iconFlag, icon] : kIcons) {
            SCOPED_TRACE(testing::Message() << set.Name << " | icon 0x" << std::hex << iconFlag);
            ShowAndAct(set.Flags | iconFlag, [&](QMessageBox& Box) {
                QMessageBox::StandardButtons expected;
                for (Button b : set.Qt) expected |= b;
                EXPECT_EQ(Box.standardButtons(), expected);
                for (Button b : set.Qt) EXPECT_EQ(Box.button(b)->text().remove('&'), texts.at(b));
                EXPECT_EQ(Box.icon(), icon);
                EXPECT_EQ(Box.defaultButton(), Box.button(set.Qt.front()));
                EXPECT_EQ(Box.focusWidget(), Box.button(set.Qt.front())) << "the first button has not the focus";
                Box.close();
            });
        }
}

TEST_F(MessageBoxTest, ReturnsThePressedButtonEnterTheFirstAndEscOrTheCloseBoxTheEscapeOne) {
    for (const Buttons& set : kButtonSets) {
        SCOPED_TRACE(set.Name);
        const UINT flags = set.Flags | MB_ICONQUESTION;
        for (size_t i = 0; i < set.Qt.size(); ++i)
            EXPECT_EQ(ShowAndAct(flags, [&](QMessageBox& Box) { Box.button(set.Qt[i])->click(); }), set.Ids[i]);
        EXPECT_EQ(ShowAndAct(flags, [](QMessageBox& Box) { SendKey(Box, Qt::Key_Return); }), set.Ids.front())
            << "Enter";
        EXPECT_EQ(ShowAndAct(flags, [](QMessageBox& Box) { SendKey(Box, Qt::Key_Escape); }), set.Escape) << "Esc";
        EXPECT_EQ(ShowAndAct(flags, [](QMessageBox& Box) { Box.close(); }), set.Escape) << "the close box";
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
