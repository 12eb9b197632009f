#include "app/consent/DeviceName.h"
#include "app/consent/EditDeviceNameViewController.h"
#include "app/consent/MainMenu.h"
#include "app/core/HomeManger.h"
#include "platform/foundation/UserDefaults.h"
#include "FreshProfile.h"
#include "KeyboardCheck.h"
#include "LayoutCheck.h"
#include "TestUtil.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSysInfo>
#include <QTest>

#include <gtest/gtest.h>

using namespace lc;

namespace {

QString repeat(const QString& text, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

const QString kCombiningE = QString::fromUtf8("e\u0301");                   // e + combining acute
const QString kThumbsUp = QString::fromUtf8("\U0001F44D\U0001F3FD");        // thumbs up, skin tone
const QString kFamily = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // joined family
const QString kFlag = QString::fromUtf8("\U0001F1EB\U0001F1F7");            // regional indicator pair

class EditDeviceNameTest : public testing::Test {
protected:
    test::FreshProfile profile;
};

} // namespace

TEST(DeviceName, CountsAndCutsUserPerceivedCharacters)
{
    struct Case {
        QString text;
        int count;
    };
    const std::vector<Case> cases = {
        {"", 0},
        {"Board PC", 8},
        {kCombiningE, 1},
        {kThumbsUp, 1},
        {kFamily, 1},
        {kFlag, 1},
        {"a" + kFamily + kCombiningE + kFlag + "z", 5},
        {repeat(kFamily, 30), 30},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(deviceName::graphemeCount(c.text), c.count) << c.text.toStdString();
        EXPECT_EQ(deviceName::leftGraphemes(c.text, c.count), c.text);
    }
    EXPECT_EQ(deviceName::leftGraphemes(repeat(kCombiningE, 30), 24), repeat(kCombiningE, 24));
    EXPECT_EQ(deviceName::leftGraphemes("ab" + kThumbsUp + "cd", 3), "ab" + kThumbsUp);
    EXPECT_EQ(deviceName::leftGraphemes("abc", 10), "abc");
}

TEST(DeviceName, TrimsSpacesAndTabsButNotLineBreaks)
{
    struct Case {
        QString text;
        QString trimmed;
    };
    const std::vector<Case> cases = {
        {"  Room 4  ", "Room 4"},
        {QString::fromUtf8("\u00A0\tRoom\u2003"), "Room"},
        {"\nRoom\n", "\nRoom\n"},
        {" \n ", "\n"},
        {"   ", ""},
        {QString::fromUtf8("\t\u00A0\u3000"), ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(deviceName::trimmed(c.text), c.trimmed) << c.text.toStdString();
        EXPECT_EQ(deviceName::isBlank(c.text), c.trimmed.isEmpty()) << c.text.toStdString();
    }
}

TEST_F(EditDeviceNameTest, DefaultNameIsTheHostName)
{
    EXPECT_EQ(deviceName::current(), QSysInfo::machineHostName());
    deviceName::store("");
    EXPECT_EQ(deviceName::current(), "");
}

TEST_F(EditDeviceNameTest, EditingKeepsTheFirstTwentyFourCharacters)
{
    struct Case {
        const char* what;
        QString before;
        int cursor; // where the user inserts
        QString inserted;
        QString after;
    };
    const QString full = repeat("x", 23) + kFamily; // 24 user-perceived characters
    const std::vector<Case> cases = {
        {"25th at the end is dropped", full, -1, "y", full},
        {"in the middle pushes the last out", full, 0, "y", "y" + repeat("x", 23)},
        {"pasting 40 keeps 24", "", 0, repeat("p", 40), repeat("p", 24)},
        {"combining marks count once", "", 0, repeat(kCombiningE, 30), repeat(kCombiningE, 24)},
        {"emoji count once", repeat(kThumbsUp, 20), -1, repeat(kFlag, 6), repeat(kThumbsUp, 20) + repeat(kFlag, 4)},
        {"under the limit untouched", "abc", -1, kFamily, "abc" + kFamily},
    };
    for (const Case& c : cases) {
        deviceName::store(c.before);
        EditDeviceNameViewController dialog([] {});
        dialog.show();
        QLineEdit* field = dialog.deviceNameText();
        EXPECT_EQ(field->text(), c.before) << c.what;
        field->setCursorPosition(c.cursor < 0 ? field->text().size() : c.cursor);
        field->insert(c.inserted);
        EXPECT_EQ(field->text(), c.after) << c.what;
    }
}

TEST_F(EditDeviceNameTest, LongStoredNameIsShownWholeUntilEdited)
{
    const QString longName = repeat("n", 28);
    deviceName::store(longName);
    EditDeviceNameViewController dialog([] {});
    dialog.show();
    EXPECT_EQ(dialog.deviceNameText()->text(), longName);
    dialog.didEditDeviceName();
    EXPECT_EQ(deviceName::current(), longName);
}

TEST_F(EditDeviceNameTest, ButtonTitlesStayInsideTheirOutlines)
{
    EditDeviceNameViewController dialog([] {});
    dialog.show();
    for (QPushButton* button : {dialog.cancelButton(), dialog.editButton()}) {
        QFont font = button->font();
        font.setPixelSize(13);
        EXPECT_LE(QFontMetrics(font).horizontalAdvance(button->text()) + 2 * 6, button->width())
            << button->text().toStdString();
        EXPECT_TRUE(dialog.rect().contains(button->geometry())) << button->text().toStdString();
    }
    EXPECT_LT(dialog.cancelButton()->geometry().right(), dialog.editButton()->geometry().left());
}

TEST_F(EditDeviceNameTest, BlankNameDimsConfirmAndIsRefused)
{
    deviceName::store("Room");
    int updates = 0;
    EditDeviceNameViewController dialog([&] { ++updates; });
    dialog.show();
    dialog.deviceNameText()->selectAll();
    QTest::keyClicks(dialog.deviceNameText(), "   ");
    EXPECT_TRUE(test::waitUntil([&] { return dialog.isEditButtonDimmed(); }));
    EXPECT_TRUE(dialog.editButton()->isEnabled());
    dialog.editButton()->click();
    test::pump(10);
    EXPECT_EQ(deviceName::current(), "Room");
    EXPECT_EQ(updates, 0);
    EXPECT_TRUE(dialog.isVisible());

    QTest::keyClicks(dialog.deviceNameText(), "A");
    EXPECT_TRUE(test::waitUntil([&] { return !dialog.isEditButtonDimmed(); }));
}

TEST_F(EditDeviceNameTest, ConfirmStoresTheNameAsTypedAndAnnouncesIt)
{
    int updates = 0;
    int menuUpdates = 0;
    Observations observations;
    observations.add(MainMenu::kUpdateMenuNotification, [&](const Notification&) { ++menuUpdates; },
                     Delivery::PostingThread);
    auto* dialog = new EditDeviceNameViewController([&] { ++updates; });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<EditDeviceNameViewController> alive(dialog);
    dialog->show();
    dialog->deviceNameText()->selectAll();
    QTest::keyClicks(dialog->deviceNameText(), " Room 4 ");
    dialog->editButton()->click();
    EXPECT_EQ(UserDefaults::standard().stringValue("deviceName"), " Room 4 ");
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(menuUpdates, 1);
    EXPECT_TRUE(test::waitUntil([&] { return alive.isNull(); }));
}

TEST_F(EditDeviceNameTest, CancelChangesNothing)
{
    deviceName::store("Room");
    int updates = 0;
    auto* dialog = new EditDeviceNameViewController([&] { ++updates; });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<EditDeviceNameViewController> alive(dialog);
    dialog->show();
    QTest::keyClicks(dialog->deviceNameText(), "Other");
    dialog->cancelButton()->click();
    EXPECT_TRUE(test::waitUntil([&] { return alive.isNull(); }));
    EXPECT_EQ(deviceName::current(), "Room");
    EXPECT_EQ(updates, 0);
}

// Tab goes from the field to Cancel to OK; Return confirms, Escape cancels; the window fits a small screen.
TEST_F(EditDeviceNameTest, LayoutOfTheDialogAndItsKeys)
{
    deviceName::store("Room");
    int updates = 0;
    auto* dialog = new EditDeviceNameViewController([&] { ++updates; });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<EditDeviceNameViewController> alive(dialog);
    dialog->show();
    test::pump(20);
    EXPECT_TRUE(test::goodLayout(dialog, QStringLiteral("device-name")));
    dialog->deviceNameText()->setFocus(Qt::TabFocusReason);
    const QList<QWidget*> visited = test::tabThrough(dialog, 2);
    EXPECT_EQ(visited, (QList<QWidget*>{dialog->cancelButton(), dialog->editButton()}));
    EXPECT_TRUE(test::showsFocus(dialog->cancelButton()));
    dialog->deviceNameText()->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(dialog->deviceNameText(), "X");
    QTest::keyClick(dialog->deviceNameText(), Qt::Key_Escape);
    EXPECT_TRUE(test::waitUntil([&] { return alive.isNull(); }));
    EXPECT_EQ(deviceName::current(), "Room");
    EXPECT_EQ(updates, 0);

    auto* again = new EditDeviceNameViewController([&] { ++updates; });
    again->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<EditDeviceNameViewController> second(again);
    again->show();
    test::pump(20);
    again->deviceNameText()->setFocus(Qt::TabFocusReason);
    again->deviceNameText()->selectAll();
    QTest::keyClicks(again->deviceNameText(), "Hall");
    QTest::keyClick(again->deviceNameText(), Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] { return second.isNull(); }));
    EXPECT_EQ(deviceName::current(), "Hall");
    EXPECT_EQ(updates, 1);
}
