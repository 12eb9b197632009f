// Asking for main control as a client that is not the moderator, and the moderator's advanced settings,
// against a board on loopback.

#include "ModeratorFixture.h"

#include "app/channel/IncomingVocabulary.h"
#include "app/core/Localization.h"
#include "app/maincontrol/MainControlAdvanceViewController.h"
#include "app/maincontrol/MainControlPermissionViewController.h"
#include "app/maincontrol/MainControlViewController.h"
#include "app/ui/AlertSheet.h"
#include "app/ui/BusyIndicator.h"
#include "app/ui/ViewController.h"
#include "app/ui/WaitPermissionSheet.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>

namespace lc {
namespace {

class AskAndAdvanced : public test::ModeratorFixture {
protected:
    void post(const char* name, const QVariantMap& info = {})
    {
        NotificationCenter::defaultCenter().post(QString::fromLatin1(name), info);
    }
    // The main window keeps its one size on every page: checked here on the screen these tests run on; the
    // small screen is the business of the LayoutOf tests (ModeratorLayoutTest).
    test::LayoutRules onThisScreen() const
    {
        test::LayoutRules rules;
        rules.available = window->screen()->availableGeometry().size();
        return rules;
    }
};

TEST_F(AskAndAdvanced, TheWaitSheetNamesTheModeratorAsTheBoardWroteTheName)
{
    HomeManger::shared().isHost = false;
    HomeManger::shared().clientIP = QStringLiteral("10.0.0.8");
    auto* page = show(new MainControlPermissionViewController);
    EXPECT_TRUE(test::goodLayout(window.get(), QStringLiteral("moderator-ask"), onThisScreen()));
    QTest::mouseClick(page->permissionView()->mainControlButton(), Qt::LeftButton);
    const std::vector<QJsonObject> requests = sent("hostController");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.back().value("action"), QLatin1String("request"));
    EXPECT_EQ(requests.back().value("uid"), sessionIdentifier());
    EXPECT_EQ(requests.back().value("ip"), QLatin1String("10.0.0.8"));
    // Until the board answers, the button says it waits, spins and asks nothing more.
    QPushButton* ask = page->permissionView()->mainControlButton();
    EXPECT_TRUE(page->permissionView()->isRequestPending());
    EXPECT_TRUE(isBusy(ask));
    EXPECT_EQ(ask->text(), Localization::localized(QStringLiteral("AskPermissionPendingTitle")));
    QTest::mouseClick(ask, Qt::LeftButton);
    test::pump(100);
    EXPECT_EQ(board.messages("hostController").size(), 1u);

    const QString name = QStringLiteral("Ann %1 %@ %2");
    post(incoming::kHostControllerFeedbackName, {{QStringLiteral("name"), name}});
    auto* wait = qobject_cast<WaitPermissionSheet*>(waitForSheet());
    ASSERT_NE(wait, nullptr);
    // The board's answer (the moderator's name) ends the button's wait; the sheet tells the rest.
    ASSERT_TRUE(test::waitUntil([&] { return !isBusy(ask); }));
    EXPECT_EQ(ask->text(), Localization::localized(QStringLiteral("AskPermissionButtonTitle")));
    EXPECT_EQ(wait->adminNameText()->toPlainText(), QStringLiteral("Waiting for Ann %1 %@ %2 to respond…"));
    test::pump(50);
    EXPECT_TRUE(test::goodLayout(wait, QStringLiteral("moderator-ask-waiting")));
    // Its cancel withdraws the request.
    wait->withdraw();
    ASSERT_EQ(sent("hostController", 2).size(), 2u);
    EXPECT_EQ(board.messages("hostController").back().value("action"), QLatin1String("cancel"));

    // Asked again, approved: this computer becomes the moderator.
    test::waitUntil([&] { return ViewController::attachedSheet(window.get()) == nullptr; });
    QTest::mouseClick(page->permissionView()->mainControlButton(), Qt::LeftButton);
    ASSERT_EQ(sent("hostController", 3).size(), 3u);
    HomeManger::shared().isHost = true;
    post(incoming::kHostControllerApprove);
    EXPECT_TRUE(test::waitUntil([&] { return qobject_cast<MainControlViewController*>(content()) != nullptr; }));
}

TEST_F(AskAndAdvanced, ADenialEndsInItsAlertAndDoNotDisturbSendsNothing)
{
    HomeManger::shared().isHost = false;
    auto* page = show(new MainControlPermissionViewController);
    QTest::mouseClick(page->permissionView()->mainControlButton(), Qt::LeftButton);
    ASSERT_EQ(sent("hostController").size(), 1u);
    EXPECT_TRUE(page->permissionView()->isRequestPending());
    post(incoming::kHostControllerDeny);
    auto* alert = qobject_cast<AlertSheet*>(waitForSheet());
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return !page->permissionView()->isRequestPending(); }));
    EXPECT_EQ(alert->descriptionText()->toPlainText(), Localization::localized(QStringLiteral("PermissionDenyName")));
    alert->didConfirmClick();
    test::waitUntil([&] { return ViewController::attachedSheet(window.get()) == nullptr; });

    HomeManger::shared().isDoNotDisturbEnable = true;
    QTest::mouseClick(page->permissionView()->mainControlButton(), Qt::LeftButton);
    alert = qobject_cast<AlertSheet*>(waitForSheet());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->requestType(), RequestType::doNotDisturb);
    test::pump(100);
    EXPECT_EQ(board.messages("hostController").size(), 1u);
}

TEST_F(AskAndAdvanced, SettingsLockAsTheBoardSaysAndEachSwitchSendsItsMessage)
{
    HomeManger& home = HomeManger::shared();
    struct Case {
        const char* what;
        bool mirrorAllowed, syncAllowed, windowAllowed, doNotDisturb;
        const char* mirrorKey;
        bool mirrorEnabled;
        const char* syncKey;
        bool syncEnabled;
        const char* windowKey;
        bool windowEnabled;
    };
    const Case cases[] = {
        {"all free", true, true, true, false, "MirrorConfirmDescription", true, "SynchronizeConfirmDescription", true,
         "ConnectionWindowDescription", true},
        {"board locks all", false, false, false, false, "TarskRemoteControlDescription", false, "TarskRemoteControlDescription", false,
         "TarskRemoteControlDescription", false},
        {"do not disturb", true, true, true, true, "MirrorConfirmDoNotDisturbDescription", false, "SynchronizeConfirmDescription",
         true, "ConnectionWindowDescription", true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        home.isMirrorConfirmEnable = each.mirrorAllowed;
        home.isSynchronizationEnable = each.syncAllowed;
        home.isConnectionWindowEnable = each.windowAllowed;
        home.isDoNotDisturbEnable = each.doNotDisturb;
        const std::pair<AdvanceSetting, std::pair<const char*, bool>> rows[] = {
            {AdvanceSetting::mirrorConfirm, {each.mirrorKey, each.mirrorEnabled}},
            {AdvanceSetting::synchronize, {each.syncKey, each.syncEnabled}},
            {AdvanceSetting::connectionWindow, {each.windowKey, each.windowEnabled}}};
        for (const auto& [setting, expected] : rows) {
            std::unique_ptr<MCAdvanceCell> cell(MainControlAdvanceViewController::makeSettingCell(setting));
            EXPECT_EQ(cell->descriptionKey, QString::fromLatin1(expected.first));
            EXPECT_EQ(cell->toggleButton()->isEnabled(), expected.second);
        }
    }
    home.isMirrorConfirmEnable = home.isSynchronizationEnable = home.isConnectionWindowEnable = true;
    home.isDoNotDisturbEnable = false;
    home.isSynchronizeStatusEnable = true;
    auto* page = show(new MainControlAdvanceViewController);
    EXPECT_TRUE(test::goodLayout(window.get(), QStringLiteral("moderator-advanced"), onThisScreen()));
    // The connection window twice from off, then synchronization once: two "hostRefresh", one "synchronize".
    for (int press = 0; press < 2; ++press) {
        QTest::mouseClick(page->rows().at(2)->toggleButton(), Qt::LeftButton);
        test::waitUntil([&] { return board.messages("hostController").size() == static_cast<std::size_t>(press + 1); });
        test::pump(30);
    }
    QTest::mouseClick(page->rows().at(1)->toggleButton(), Qt::LeftButton);
    ASSERT_EQ(sent("synchronize").size(), 1u);
    const std::vector<QJsonObject> refreshes = board.messages("hostController");
    ASSERT_EQ(refreshes.size(), 2u);
    EXPECT_EQ(refreshes[0], (QJsonObject{{"type", "hostController"}, {"cmd", "hostRefresh"}, {"mirrorConfirm", false},
                                         {"connectionWindow", true}, {"isForeground", true}}));
    EXPECT_EQ(refreshes[1].value("connectionWindow"), false);
    EXPECT_EQ(board.messages("synchronize").back(), (QJsonObject{{"type", "synchronize"}, {"cmd", "status"}, {"action", false}}));

    // The board withdraws the screen: back to the moderator window, which says why.
    home.orvi = false;
    post(incoming::kHostControllerAdvanceRefresh);
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<MainControlViewController*>(content()) != nullptr; }));
    auto* alert = qobject_cast<AlertSheet*>(waitForSheet());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->descriptionText()->toPlainText(), Localization::localized(QStringLiteral("OrviLogoutDescription")));
}

TEST_F(AskAndAdvanced, GivingUpMainControlSendsTheAbandonBeforeDoNotDisturbOff)
{
    HomeManger::shared().isDoNotDisturbEnable = true;
    auto* page = show(new MainControlAdvanceViewController);
    QTest::mouseClick(page->abandonButton(), Qt::LeftButton);
    ASSERT_EQ(sent("doNotDisturb").size(), 1u);
    const QStringList sentLines = lines();
    ASSERT_GE(sentLines.size(), 2);
    EXPECT_EQ(json(sentLines.at(sentLines.size() - 2)).value("action"), QLatin1String("abandon"));
    EXPECT_EQ(json(sentLines.back()), (QJsonObject{{"type", "doNotDisturb"}, {"cmd", "status"}, {"action", false}}));
    EXPECT_FALSE(HomeManger::shared().isHost);
    EXPECT_TRUE(test::waitUntil([&] { return homePages >= 1; }));
    test::pump(100);
    EXPECT_EQ(homePages, 1);
    EXPECT_EQ(content() ? content()->objectName() : QString(), QStringLiteral("homePage"));
}

} // namespace
} // namespace lc
