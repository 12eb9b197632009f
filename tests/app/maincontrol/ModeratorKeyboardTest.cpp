// The moderator's windows from the keyboard alone: Tab walks each window and sheet in reading order,
// Return does what a click does, Escape closes a sheet without acting; what reaches the board is
// checked on a board on loopback.

#include "ModeratorFixture.h"

#include "KeyboardCheck.h"

#include "app/channel/IncomingVocabulary.h"
#include "app/maincontrol/FloatingWindowSheet.h"
#include "app/maincontrol/MainControlAdvanceViewController.h"
#include "app/maincontrol/MainControlPermissionViewController.h"
#include "app/maincontrol/MainControlTypeButton.h"
#include "app/maincontrol/MainControllerSheet.h"
#include "app/ui/AlertSheet.h"
#include "app/ui/PaddingButton.h"
#include "app/ui/WaitPermissionSheet.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

namespace lc {
namespace {

using test::device;

class ModeratorKeyboard : public test::ModeratorFixture {
protected:
    // Return on `widget` as a user presses it after tabbing there.
    static void press(QWidget* widget, Qt::Key key = Qt::Key_Return)
    {
        widget->setFocus(Qt::TabFocusReason);
        test::pump(5);
        QTest::keyClick(widget, key);
    }
    std::size_t hostControllerCount() const { return board.messages("hostController").size(); }
    QJsonObject lastHostController() const { return board.messages("hostController").back(); }
};

TEST_F(ModeratorKeyboard, TabWalksTheModeratorWindowInReadingOrderAndReturnActs)
{
    const QList<Device> list{device("Down", "10.0.0.7", "u7", MainControlStatus::mirrorDown),
                             device("Up", "10.0.0.5", "u5", MainControlStatus::mirrorUp, true, 0)};
    HomeManger::shared().mode = HostMode::split;
    MainControlViewController* page = showWindow(list);
    MainControlView* view = page->mainControlView();

    // The toolbar first, then the page top to bottom: tiles, tabs, the rows' switches, the bottom buttons.
    page->mainControlBackButton()->setFocus(Qt::TabFocusReason);
    const QList<QWidget*> bar = test::tabThrough(window.get(), 3);
    EXPECT_EQ(bar, (QList<QWidget*>{page->mainControlTutorialButton(), page->mainControlAdviceButton(), view->floatingWindowButton()}));
    view->floatingWindowButton()->setFocus(Qt::TabFocusReason);
    const QList<QWidget*> visited = test::tabThrough(window.get(), 10);
    MCDeviceCell* up = row(page, 0);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(visited, (QList<QWidget*>{view->splitButton(), view->mirrorUpButton(), view->mirrorDownButton(),
                                        view->connectedButton(), up->dualScreenDisplayButton(), up->visibleButton(),
                                        up->mainControlButton(), view->doNotDisturbButton(), view->clearAnnotationButton(),
                                        view->disconnectAllButton()}));
    EXPECT_TRUE(test::inReadingOrder(QList<QWidget*>{view->floatingWindowButton()} + visited));
    for (QWidget* each : std::initializer_list<QWidget*>{view->mirrorDownButton(), up->visibleButton(), view->splitButton()})
        EXPECT_TRUE(test::showsFocus(each));

    // Return on a tab shows it; on a row's switch it tells the board.
    press(view->mirrorDownButton());
    ASSERT_TRUE(test::waitUntil([&] { return row(page, 0) && row(page, 0)->deviceText()->text() == QLatin1String("Down"); }));
    test::pump(20);
    press(row(page, 0)->touchButton());
    ASSERT_TRUE(test::waitUntil([&] { return hostControllerCount() == 1; }));
    EXPECT_EQ(lastHostController().value("cmd"), QLatin1String("clientRefresh"));
    EXPECT_EQ(lastHostController().value("touch"), true);

    // Return on the floating tile sends the layout (one visible caster: no chooser).
    press(view->floatingWindowButton());
    ASSERT_TRUE(test::waitUntil([&] { return hostControllerCount() == 2; }));
    EXPECT_EQ(lastHostController().value("mode"), QLatin1String("floating"));
    EXPECT_EQ(lastHostController().value("name"), QLatin1String("Up"));

    // Clear-all: Escape on its question sends nothing, Return confirms.
    press(view->clearAnnotationButton());
    auto* alert = qobject_cast<AlertSheet*>(waitForSheet());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->requestType(), RequestType::clearAll);
    QTest::keyClick(alert, Qt::Key_Escape);
    waitSheetGone();
    test::pump(100);
    EXPECT_EQ(hostControllerCount(), 2u);
    press(view->clearAnnotationButton());
    alert = qobject_cast<AlertSheet*>(waitForSheet());
    ASSERT_NE(alert, nullptr);
    const QList<QWidget*> answers = test::tabThrough(alert, 2);
    EXPECT_TRUE(answers.contains(alert->confirmButton()) && answers.contains(alert->cancelButton()));
    QTest::keyClick(alert, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return hostControllerCount() == 3; }));
    EXPECT_EQ(lastHostController(), (QJsonObject{{"type", "hostController"}, {"cmd", "clearAnnotation"}}));
    waitSheetGone();

    // Return on the advice button opens the advanced settings (the board allows them).
    HomeManger::shared().orvi = true;
    HomeManger::shared().isRestrictedUser = false;
    press(page->mainControlAdviceButton());
    EXPECT_TRUE(test::waitUntil([&] { return qobject_cast<MainControlAdvanceViewController*>(content()) != nullptr; }));
}

TEST_F(ModeratorKeyboard, TheClientSheetAndTheChooserCloseOnEscapeAndActOnReturn)
{
    Device first = device("First", "10.0.0.1", "u1", MainControlStatus::mirrorUp);
    Device second = device("Second", "10.0.0.2", "u2", MainControlStatus::webcasting);
    HomeManger::shared().mode = HostMode::split;
    HomeManger::shared().supportMode = HostSupportMode::floating;
    MainControlViewController* page = showWindow({first, second});

    // The chooser opens on its first row; Tab goes down the rows to Back; Escape leaves the layout alone.
    press(page->mainControlView()->floatingWindowButton());
    auto* chooser = qobject_cast<FloatingWindowSheet*>(waitForSheet());
    ASSERT_NE(chooser, nullptr);
    ASSERT_EQ(chooser->rows().size(), 2);
    test::pump(20);
    EXPECT_EQ(QApplication::focusWidget(), chooser->rows().at(0));
    const QList<QWidget*> walk = test::tabThrough(chooser, 3);
    EXPECT_EQ(walk, (QList<QWidget*>{chooser->rows().at(1), chooser->cancelButton(), chooser->rows().at(0)}));
    EXPECT_TRUE(test::inReadingOrder(walk.mid(0, 2)));
    QTest::keyClick(chooser, Qt::Key_Escape);
    waitSheetGone();
    test::pump(100);
    EXPECT_EQ(hostControllerCount(), 0u);
    EXPECT_EQ(HomeManger::shared().mode, HostMode::split);
    // Again: Return on the second row chooses that client.
    press(page->mainControlView()->floatingWindowButton());
    chooser = qobject_cast<FloatingWindowSheet*>(waitForSheet());
    ASSERT_NE(chooser, nullptr);
    test::pump(20);
    press(chooser->rows().at(1));
    waitSheetGone();
    ASSERT_TRUE(test::waitUntil([&] { return hostControllerCount() == 1; }));
    EXPECT_EQ(lastHostController().value("name"), QLatin1String("Second"));
    EXPECT_EQ(HomeManger::shared().mode, HostMode::floating);

    // The client sheet from the row's more button: it opens on its first row, Tab goes down to Cancel,
    // Escape sends nothing, Return on the disconnect row disconnects the client.
    press(row(page, 0)->mainControlButton());
    auto* sheet = qobject_cast<MainControllerSheet*>(waitForSheet());
    ASSERT_NE(sheet, nullptr);
    test::pump(20);
    EXPECT_EQ(QApplication::focusWidget(), sheet->row(0));
    const QList<QWidget*> rows = test::tabThrough(sheet, 2);
    EXPECT_EQ(rows, (QList<QWidget*>{sheet->row(1), sheet->cancelButton()}));
    EXPECT_TRUE(test::inReadingOrder(QList<QWidget*>{sheet->row(0)} + rows));
    QTest::keyClick(sheet, Qt::Key_Escape);
    waitSheetGone();
    test::pump(100);
    EXPECT_EQ(hostControllerCount(), 1u);
    press(row(page, 0)->mainControlButton());
    sheet = qobject_cast<MainControllerSheet*>(waitForSheet());
    ASSERT_NE(sheet, nullptr);
    test::pump(20);
    press(sheet->row(1));
    waitSheetGone();
    ASSERT_TRUE(test::waitUntil([&] { return hostControllerCount() == 2; }));
    EXPECT_EQ(lastHostController(), (QJsonObject{{"type", "hostController"}, {"cmd", "connection"}, {"action", "disconnect"},
                                                 {"name", "First"}, {"ip", "10.0.0.1"}, {"uid", "u1"}}));
}

TEST_F(ModeratorKeyboard, TheAdvancedSettingsAndTheAskPanelWorkFromTheKeyboard)
{
    HomeManger& home = HomeManger::shared();
    home.isMirrorConfirmEnable = home.isSynchronizationEnable = home.isConnectionWindowEnable = true;
    auto* advanced = show(new MainControlAdvanceViewController);
    advanced->mainControlBackButton()->setFocus(Qt::TabFocusReason);
    const QList<QWidget*> visited = test::tabThrough(window.get(), 4);
    EXPECT_EQ(visited, (QList<QWidget*>{advanced->rows().at(0)->toggleButton(), advanced->rows().at(1)->toggleButton(),
                                        advanced->rows().at(2)->toggleButton(), advanced->abandonButton()}));
    EXPECT_TRUE(test::inReadingOrder(visited));
    EXPECT_TRUE(test::showsFocus(advanced->rows().at(0)->toggleButton()));
    // Return on the connection window's switch sends the settings.
    press(advanced->rows().at(2)->toggleButton());
    ASSERT_TRUE(test::waitUntil([&] { return hostControllerCount() == 1; }));
    EXPECT_EQ(lastHostController().value("cmd"), QLatin1String("hostRefresh"));
    // Return on Back goes back to the moderator window.
    press(advanced->mainControlBackButton());
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<MainControlViewController*>(content()) != nullptr; }));

    // Not the moderator: the ask panel has the focus on its button, Return asks, Escape on the waiting
    // sheet withdraws the request.
    home.isHost = false;
    auto* ask = show(new MainControlPermissionViewController);
    test::pump(20);
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    test::pump(20);
    QWidget* button = ask->permissionView()->mainControlButton();
    EXPECT_EQ(QApplication::focusWidget(), button);
    press(button);
    ASSERT_TRUE(test::waitUntil([&] { return hostControllerCount() == 2; }));
    EXPECT_EQ(lastHostController().value("action"), QLatin1String("request"));
    NotificationCenter::defaultCenter().post(QString::fromLatin1(incoming::kHostControllerFeedbackName),
                                             {{QStringLiteral("name"), QStringLiteral("Ann")}});
    auto* wait = qobject_cast<WaitPermissionSheet*>(waitForSheet());
    ASSERT_NE(wait, nullptr);
    test::pump(20);
    QTest::keyClick(wait, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return hostControllerCount() == 3; }));
    EXPECT_EQ(lastHostController().value("action"), QLatin1String("cancel"));
    waitSheetGone();
}

} // namespace
} // namespace lc
