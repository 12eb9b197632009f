// What the moderator sees, on the smallest screen at scale 1 and 2: every sheet of the moderator window
// (the client sheet in each of its forms, the floating-window chooser, each alert), the advanced
// settings in each of their locked states, the panel that asks for main control with its waiting sheet,
// and the tutorial laid over the window.

#include "ModeratorFixture.h"

#include "app/channel/IncomingVocabulary.h"
#include "app/maincontrol/FloatingWindowSheet.h"
#include "app/maincontrol/MainControlAdvanceViewController.h"
#include "app/maincontrol/MainControlPermissionViewController.h"
#include "app/maincontrol/MainControlTutorialView.h"
#include "app/maincontrol/MainControlTypeButton.h"
#include "app/maincontrol/MainControllerSheet.h"
#include "app/ui/AlertSheet.h"
#include "app/ui/WaitPermissionSheet.h"

#include <QPushButton>

#include <functional>

namespace lc {
namespace {

using test::device;

using ModeratorLayout = test::ModeratorFixture;

TEST_F(ModeratorLayout, LayoutOfEverySheetOfTheModeratorWindow)
{
    HomeManger& home = HomeManger::shared();
    home.clientIP = QStringLiteral("10.0.0.8");
    home.mode = HostMode::split;
    home.supportMode = HostSupportMode::floating;
    const Device own = device("This computer", "10.0.0.8", nullptr, MainControlStatus::connected);
    const Device guest = device("Guest", "10.0.0.4", "u4", MainControlStatus::mirrorDown);
    const Device air = device("Air", "10.0.0.5", "u5", MainControlStatus::airplay);
    QList<Device> list{own, guest, air};
    // More casting clients than the chooser shows at once.
    for (int index = 0; index < 12; ++index)
        list.append(device(QStringLiteral("Casting client with a rather long name that goes on %1").arg(index).toUtf8().constData(), "10.0.1.1",
                           QByteArray::number(index).constData(), MainControlStatus::webcasting));
    MainControlViewController* page = showWindow(list);

    struct Case {
        const char* name;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"moderator-sheet-own-client", [&] { page->showControllerSheet(own); }},
        {"moderator-sheet-other-client", [&] { page->showControllerSheet(guest); }},
        {"moderator-sheet-dimmed-client", [&] { page->showControllerSheet(air); }},
        {"moderator-sheet-chooser", [&] { QTest::mouseClick(page->mainControlView()->floatingWindowButton(), Qt::LeftButton); }},
        {"moderator-alert-clear-all", [&] { page->didClearAnnotationClick(); }},
        {"moderator-alert-disconnect-all", [&] { page->didDisconnectAllClick(); }},
        {"moderator-alert-hand-over", [&] { page->askAbandonConfirmation(guest); }},
        {"moderator-alert-restricted", [&] {
             home.orvi = true;
             home.isRestrictedUser = true;
             page->didAdviceClick();
         }},
        {"moderator-alert-connection-lost", [&] {
             ModeratorSession::presentAlert(page, QStringLiteral("ConnectFailedDescription"), AlertType::alert,
                                            RequestType::connectFail);
         }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        each.open();
        QDialog* sheet = waitForSheet();
        ASSERT_NE(sheet, nullptr);
        test::pump(50);
        if (auto* chooser = qobject_cast<FloatingWindowSheet*>(sheet)) {
            // The rows span the list, a long name cut with an ellipsis.
            ASSERT_EQ(chooser->rows().size(), 13);
            const QPushButton* last = chooser->rows().back();
            EXPECT_GE(last->width(), last->parentWidget()->parentWidget()->width() - 20);
            EXPECT_TRUE(last->text().endsWith(QChar(0x2026))) << last->text().toStdString();
        }
        EXPECT_TRUE(test::goodLayout(sheet, QString::fromLatin1(each.name)));
        // Closed as Escape closes it; the connection-lost alert would end the session, so it goes last.
        sheet->reject();
        waitSheetGone();
    }
    // That end says goodbye to the board before the session goes.
    ASSERT_TRUE(test::waitUntil([&] { return discoveryPages == 1; }));
    EXPECT_TRUE(board.waitForLine(QStringLiteral(R"({"cmd":"stop","type":"connection"})")));
    test::pump(100);
}

TEST_F(ModeratorLayout, LayoutOfTheAdvancedSettingsLockedAndFree)
{
    HomeManger& home = HomeManger::shared();
    struct Case {
        const char* name;
        bool allowed;
        bool doNotDisturb;
    };
    const Case cases[] = {
        {"moderator-advanced-free", true, false},
        {"moderator-advanced-locked", false, false},
        {"moderator-advanced-do-not-disturb", true, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        home.isMirrorConfirmEnable = home.isSynchronizationEnable = home.isConnectionWindowEnable = each.allowed;
        home.isDoNotDisturbEnable = each.doNotDisturb;
        show(new MainControlAdvanceViewController);
        test::pump(50);
        EXPECT_TRUE(test::goodLayout(window.get(), QString::fromLatin1(each.name)));
    }
}

TEST_F(ModeratorLayout, LayoutOfTheAskPanelAndItsWaitingSheet)
{
    HomeManger::shared().isHost = false;
    auto* page = show(new MainControlPermissionViewController);
    EXPECT_TRUE(test::goodLayout(window.get(), QStringLiteral("moderator-ask-panel")));
    QTest::mouseClick(page->permissionView()->mainControlButton(), Qt::LeftButton);
    ASSERT_EQ(sent("hostController").size(), 1u);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(incoming::kHostControllerFeedbackName),
                                             {{QStringLiteral("name"), QStringLiteral("A moderator with a long name %1 %@")}});
    auto* wait = qobject_cast<WaitPermissionSheet*>(waitForSheet());
    ASSERT_NE(wait, nullptr);
    test::pump(50);
    EXPECT_TRUE(test::goodLayout(wait, QStringLiteral("moderator-ask-waiting-sheet")));
}

TEST_F(ModeratorLayout, LayoutOfTheTutorialOverTheWindow)
{
    HomeManger::shared().storage().set(QStringLiteral("isMCTutorial"), false);
    MainControlViewController* page = showWindow({device("A", "10.0.0.1", "u1", MainControlStatus::mirrorUp)});
    ASSERT_TRUE(test::waitUntil([&] { return page->tutorialView()->isVisible(); }));
    test::pump(50);
    // The tips lie over the page's own controls by design: the check looks at the window without the page.
    test::LayoutRules rules;
    rules.ignored.append(page);
    EXPECT_TRUE(test::goodLayout(window.get(), QStringLiteral("moderator-tutorial-overlay"), rules));
}

} // namespace
} // namespace lc
