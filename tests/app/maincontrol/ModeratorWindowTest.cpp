// The moderator window against a board on loopback: rows per tab, what each switch sends, the layout
// decisions, the confirmations, the per-client sheet, hand-over and abandon, and the tutorial.

#include "ModeratorFixture.h"

#include "app/maincontrol/FloatingWindowSheet.h"
#include "app/maincontrol/MCDeviceCell.h"
#include "app/maincontrol/MainControlTutorialView.h"
#include "app/maincontrol/MainControlTypeButton.h"
#include "app/maincontrol/MainControlView.h"
#include "app/maincontrol/MainControlViewController.h"
#include "app/maincontrol/MainControllerSheet.h"
#include "app/ui/AlertSheet.h"
#include "app/ui/PaddingButton.h"
#include "app/ui/Palette.h"
#include "app/ui/ViewController.h"

#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>

namespace lc {
namespace {

using test::device;

using ModeratorWindow = test::ModeratorFixture;

TEST_F(ModeratorWindow, RowsShowTheGroupIconsSwitchesAndDimmingOfTheirTab)
{
    const QList<Device> list{device("Conn", "10.0.0.1", "u1", MainControlStatus::connected),
                             device("Air one", "10.0.0.2", "u2", MainControlStatus::airplay, false),
                             device("Web", "10.0.0.3", "u3", MainControlStatus::webcasting),
                             device("Air two", "10.0.0.4", "u4", MainControlStatus::airplay, true, 0),
                             device("Screen", "10.0.0.5", "u5", MainControlStatus::mirrorUp),
                             device("Mira", "10.0.0.6", "u6", MainControlStatus::miracast),
                             device("Down", "10.0.0.7", "u7", MainControlStatus::mirrorDown, false)};
    MainControlViewController* page = showWindow(list);
    EXPECT_EQ(page->mainControlView()->connectDeviceText()->text(), QStringLiteral("Connected devices: 7"));

    struct Row {
        MainControlType tab;
        int index;
        const char* name;
        const char* icon;
        bool groupEnd, touch, annotation, visible, display;
        double alpha;
    };
    const Row rows[] = {
        {MainControlType::mirrorUp, 0, "Screen", "admin_list_for_screen", true, false, false, true, false, 1.0},
        {MainControlType::mirrorUp, 1, "Air one", "admin_list_airplay", false, false, false, true, false, 0.5},
        {MainControlType::mirrorUp, 2, "Air two", "", true, false, false, true, true, 1.0},
        {MainControlType::mirrorUp, 3, "Mira", "list_admin_miracast", true, false, false, true, false, 1.0},
        {MainControlType::mirrorUp, 4, "Web", "control_windows_icon_web_casting", true, false, false, true, false, 1.0},
        {MainControlType::mirrorDown, 0, "Down", "admin_list_for_iphone", true, true, true, false, false, 1.0},
        {MainControlType::connected, 0, "Conn", "admin_list_for_connect", true, false, false, false, false, 1.0},
    };
    const int counts[] = {5, 1, 1};
    for (const Row& expected : rows) {
        SCOPED_TRACE(expected.name);
        page->didTypeClick(expected.tab);
        ASSERT_TRUE(test::waitUntil([&] { return page->mainControlView()->rows().size() == counts[static_cast<int>(expected.tab)]; }));
        test::pump(10);
        MCDeviceCell* cell = row(page, expected.index);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->deviceText()->text(), QString::fromUtf8(expected.name));
        EXPECT_EQ(cell->statusImageName(), QString::fromLatin1(expected.icon));
        EXPECT_EQ(cell->isGroupEnd(), expected.groupEnd);
        EXPECT_EQ(cell->touchButton()->isVisibleTo(cell), expected.touch);
        EXPECT_EQ(cell->annotationButton()->isVisibleTo(cell), expected.annotation);
        EXPECT_EQ(cell->visibleButton()->isVisibleTo(cell), expected.visible);
        EXPECT_EQ(cell->dualScreenDisplayButton()->isVisibleTo(cell), expected.display);
        EXPECT_DOUBLE_EQ(cell->textAlpha(), expected.alpha);
    }
    // The display button shows the primary-screen picture for display 0; the hidden client's switch is off.
    page->didTypeClick(MainControlType::mirrorUp);
    ASSERT_TRUE(test::waitUntil([&] { return page->mainControlView()->rows().size() == 5; }));
    test::pump(10);
    EXPECT_TRUE(row(page, 2)->dualScreenDisplayButton()->isChecked());
    EXPECT_FALSE(row(page, 1)->visibleButton()->isChecked());
    EXPECT_TRUE(row(page, 0)->visibleButton()->isChecked());
}

TEST_F(ModeratorWindow, TheBoardsNextListReplacesTheTabsAndTheCount)
{
    MainControlViewController* page = showWindow({device("Old", "10.0.0.1", "u1", MainControlStatus::mirrorUp)});
    const auto client = [](const char* name, const char* uid, int status) {
        return QJsonObject{{"name", name}, {"ip", "10.0.0.2"}, {"uid", uid}, {"status", status}, {"annotation", false},
                           {"touch", false}, {"visible", true}};
    };
    const QJsonArray list{client("A", "a", 6), client("B", "b", 0), client("C", "c", 2), client("D", "d", 5)};
    board.sendJson({{"type", "hostController"}, {"cmd", "clientRefresh"}, {"action", "refreshAll"}, {"list", list}});
    ASSERT_TRUE(test::waitUntil([&] {
        return page->mainControlView()->connectDeviceText()->text() == QLatin1String("Connected devices: 4");
    })) << page->mainControlView()->connectDeviceText()->text().toStdString();
    struct Tab {
        MainControlType type;
        QStringList names;
    };
    const Tab tabs[] = {{MainControlType::mirrorUp, {"B", "C"}}, {MainControlType::mirrorDown, {"D"}}, {MainControlType::connected, {"A"}}};
    for (const Tab& tab : tabs) {
        page->didTypeClick(tab.type);
        QStringList shown;
        EXPECT_TRUE(test::waitUntil([&] {
            shown.clear();
            for (QWidget* each : page->mainControlView()->rows())
                shown.append(static_cast<MCDeviceCell*>(each)->deviceText()->text());
            return shown == tab.names;
        })) << shown.join(", ").toStdString();
        // The list is as high as this tab's rows, with no band left from the tab before, and each row's
        // band begins where its content does.
        const MainControlView* view = page->mainControlView();
        EXPECT_EQ(view->deviceListTableView()->height(), tab.names.size() * MainControlView::kRowHeight)
            << tab.names.join(", ").toStdString();
        for (QWidget* each : view->rows()) {
            auto* cell = static_cast<MCDeviceCell*>(each);
            const QImage picture = cell->grab().toImage();
            const qreal ratio = picture.devicePixelRatio();
            int bandStart = 0;
            while (bandStart < picture.width() && picture.pixelColor(bandStart, 1) != colorWithHex(u"4b507a"))
                ++bandStart;
            EXPECT_EQ(qRound(bandStart / ratio), cell->statusImage()->x()) << cell->deviceText()->text().toStdString();
        }
    }
}

TEST_F(ModeratorWindow, TheOwnRowIsFoundByUidAndOnlyWithoutOneByAddress)
{
    HomeManger::shared().clientIP = QStringLiteral("10.0.0.8");
    const QString own = sessionIdentifier();
    Device byUid = device("Mine", "10.9.9.9", nullptr, MainControlStatus::connected);
    byUid.uid = own;
    const QList<Device> list{byUid, device("Same address other uid", "10.0.0.8", "other", MainControlStatus::connected),
                             device("By address", "10.0.0.8", nullptr, MainControlStatus::connected)};
    MainControlViewController* page = showWindow(list);
    page->didTypeClick(MainControlType::connected);
    ASSERT_TRUE(test::waitUntil([&] { return page->mainControlView()->rows().size() == 3; }));
    test::pump(10);
    EXPECT_TRUE(row(page, 0)->mainControlLine()->isVisibleTo(row(page, 0)));
    EXPECT_FALSE(row(page, 1)->mainControlLine()->isVisibleTo(row(page, 1)));
    EXPECT_TRUE(row(page, 2)->mainControlLine()->isVisibleTo(row(page, 2)));
}

TEST_F(ModeratorWindow, EachSwitchSendsTheClientsWholeStateAndKeepsTheRestOfTheList)
{
    Device down = device("Down", "10.0.0.7", "u7", MainControlStatus::mirrorDown);
    down.annotation = true;
    down.previewURL = QStringLiteral("http://p");
    down.category = QStringLiteral("screen");
    const Device other = device("Other", "10.0.0.9", "u9", MainControlStatus::connected);
    Device shown = device("Shown", "10.0.0.5", "u5", MainControlStatus::mirrorUp, true, 0);
    MainControlViewController* page = showWindow({down, other, shown});

    struct Case {
        MainControlType tab;
        int row;
        QPushButton* (MCDeviceCell::*button)() const;
        QJsonObject expected;
    };
    const Case cases[] = {
        {MainControlType::mirrorDown, 0, &MCDeviceCell::touchButton,
         {{"type", "hostController"}, {"cmd", "clientRefresh"}, {"action", "refreshClient"}, {"name", "Down"}, {"ip", "10.0.0.7"},
          {"status", 5}, {"annotation", true}, {"touch", true}, {"visible", true}, {"uid", "u7"}}},
        {MainControlType::mirrorDown, 0, &MCDeviceCell::annotationButton,
         {{"type", "hostController"}, {"cmd", "clientRefresh"}, {"action", "refreshClient"}, {"name", "Down"}, {"ip", "10.0.0.7"},
          {"status", 5}, {"annotation", false}, {"touch", true}, {"visible", true}, {"uid", "u7"}}},
        {MainControlType::mirrorUp, 0, &MCDeviceCell::visibleButton,
         {{"type", "hostController"}, {"cmd", "clientRefresh"}, {"action", "refreshClient"}, {"name", "Shown"}, {"ip", "10.0.0.5"},
          {"status", 0}, {"annotation", false}, {"touch", false}, {"visible", false}, {"uid", "u5"}, {"display", 0}}},
        {MainControlType::mirrorUp, 0, &MCDeviceCell::dualScreenDisplayButton,
         {{"type", "hostController"}, {"cmd", "clientRefresh"}, {"action", "refreshClient"}, {"name", "Shown"}, {"ip", "10.0.0.5"},
          {"status", 0}, {"annotation", false}, {"touch", false}, {"visible", false}, {"uid", "u5"}, {"display", 1}}},
    };
    std::size_t count = 0;
    for (const Case& each : cases) {
        SCOPED_TRACE(count);
        page->didTypeClick(each.tab);
        test::pump(30);
        QPushButton* button = (row(page, each.row)->*each.button)();
        ASSERT_TRUE(button->isVisibleTo(row(page, each.row)));
        QTest::mouseClick(button, Qt::LeftButton);
        ++count;
        std::vector<QJsonObject> refreshes;
        ASSERT_TRUE(test::waitUntil([&] {
            refreshes.clear();
            for (const QJsonObject& message : board.messages("hostController"))
                if (message.value("cmd") == QLatin1String("clientRefresh"))
                    refreshes.push_back(message);
            return refreshes.size() == count;
        }));
        EXPECT_EQ(refreshes.back(), each.expected);
        test::pump(30);
    }
    // The list keeps the other client as it was; the changed ones lose their preview until the board's next list.
    const QList<Device>& stored = HomeManger::shared().deviceListArray;
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored.at(1), other);
    EXPECT_TRUE(stored.at(0).touch);
    EXPECT_FALSE(stored.at(0).annotation);
    EXPECT_EQ(stored.at(0).previewURL, QString());
    EXPECT_EQ(stored.at(2).display, 1);
    EXPECT_FALSE(stored.at(2).visible);
    // The dimmed name follows the stored list.
    page->didTypeClick(MainControlType::mirrorUp);
    test::pump(30);
    EXPECT_DOUBLE_EQ(row(page, 0)->textAlpha(), 0.5);
}

TEST_F(ModeratorWindow, TheFloatingTileSendsTheLayoutOrOpensTheChooser)
{
    struct Case {
        const char* what;
        QList<Device> list;
        HostSupportMode support;
        bool chooser;
        const char* mode;
        const char* name;
    };
    const Case cases[] = {
        {"nobody casts", {device("Conn", "10.0.0.1", "u1", MainControlStatus::connected)}, HostSupportMode::fullscreen, false,
         "fullscreen", ""},
        {"one visible caster", {device("A", "10.0.0.1", "u1", MainControlStatus::mirrorUp),
                                device("B", "10.0.0.2", "u2", MainControlStatus::airplay, false)},
         HostSupportMode::floating, false, "floating", "A"},
        {"two casters", {device("A", "10.0.0.1", "u1", MainControlStatus::mirrorUp),
                         device("W", "10.0.0.2", "u2", MainControlStatus::webcasting)},
         HostSupportMode::floating, true, "split", ""},
    };
    std::size_t sentCount = 0;
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        HomeManger::shared().mode = HostMode::split;
        HomeManger::shared().supportMode = each.support;
        MainControlViewController* page = showWindow(each.list);
        QTest::mouseClick(page->mainControlView()->floatingWindowButton(), Qt::LeftButton);
        if (each.chooser) {
            auto* chooser = qobject_cast<FloatingWindowSheet*>(waitForSheet());
            ASSERT_NE(chooser, nullptr);
            EXPECT_EQ(chooser->devices().size(), 2);
            EXPECT_EQ(chooser->tableViewH(), 3 * 28);
            EXPECT_EQ(HomeManger::shared().mode, HostMode::split);
            test::pump(50);
            EXPECT_TRUE(test::goodLayout(chooser, QStringLiteral("moderator-floating-chooser")));
            ASSERT_TRUE(chooser->shouldSelectRow(1));
            ++sentCount;
            waitSheetGone();
            EXPECT_EQ(HomeManger::shared().mode, HostMode::floating);
            ASSERT_TRUE(test::waitUntil([&] { return board.messages("hostController").size() == sentCount; }));
            EXPECT_EQ(board.messages("hostController").back(),
                      (QJsonObject{{"type", "hostController"}, {"cmd", "hostRefresh"}, {"mode", "floating"}, {"ip", "10.0.0.2"},
                                   {"name", "W"}, {"uid", "u2"}}));
            test::pump(50);
            EXPECT_TRUE(page->mainControlView()->floatingWindowButton()->isChecked());
            continue;
        }
        ++sentCount;
        ASSERT_TRUE(test::waitUntil([&] { return board.messages("hostController").size() == sentCount; }));
        const QJsonObject message = board.messages("hostController").back();
        EXPECT_EQ(message.value("cmd"), QLatin1String("hostRefresh"));
        EXPECT_EQ(message.value("mode"), QLatin1String(each.mode));
        EXPECT_EQ(message.value("name"), QLatin1String(each.name));
        // Pressing it again while the board already shows that layout sends nothing.
        QTest::mouseClick(page->mainControlView()->floatingWindowButton(), Qt::LeftButton);
        test::pump(100);
        EXPECT_EQ(board.messages("hostController").size(), sentCount);
    }
    // Back from split: the split tile sends split with no client, once.
    MainControlViewController* page = showWindow({});
    HomeManger::shared().mode = HostMode::floating;
    QTest::mouseClick(page->mainControlView()->splitButton(), Qt::LeftButton);
    QTest::mouseClick(page->mainControlView()->splitButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return board.messages("hostController").size() == sentCount + 1; }));
    test::pump(100);
    EXPECT_EQ(board.messages("hostController").size(), sentCount + 1);
    EXPECT_EQ(board.messages("hostController").back(),
              (QJsonObject{{"type", "hostController"}, {"cmd", "hostRefresh"}, {"mode", "split"}, {"ip", ""}, {"name", ""}, {"uid", ""}}));
}

TEST_F(ModeratorWindow, ClearAllAndDisconnectAllAskFirstAndSendOnlyOnConfirm)
{
    MainControlViewController* page = showWindow({device("A", "10.0.0.1", "u1", MainControlStatus::connected)});
    struct Case {
        QPushButton* button;
        bool confirm;
        QJsonObject expected;
    };
    const Case cases[] = {
        {page->mainControlView()->clearAnnotationButton(), false, {}},
        {page->mainControlView()->clearAnnotationButton(), true, {{"type", "hostController"}, {"cmd", "clearAnnotation"}}},
        {page->mainControlView()->disconnectAllButton(), false, {}},
        {page->mainControlView()->disconnectAllButton(), true,
         {{"type", "hostController"}, {"cmd", "connection"}, {"action", "disconnectAll"}}},
    };
    std::size_t count = 0;
    for (const Case& each : cases) {
        QTest::mouseClick(each.button, Qt::LeftButton);
        auto* alert = qobject_cast<AlertSheet*>(waitForSheet());
        ASSERT_NE(alert, nullptr);
        if (each.confirm)
            alert->didConfirmClick();
        else
            alert->didCancelClick();
        waitSheetGone();
        if (each.confirm) {
            ++count;
            ASSERT_TRUE(test::waitUntil([&] { return board.messages("hostController").size() == count; }));
            EXPECT_EQ(board.messages("hostController").back(), each.expected);
        } else {
            test::pump(100);
            EXPECT_EQ(board.messages("hostController").size(), count);
        }
    }
}

TEST_F(ModeratorWindow, TheClientSheetNamesWhatTheClientMayDo)
{
    HomeManger::shared().clientIP = QStringLiteral("10.0.0.8");
    Device own = device("Mine", "10.0.0.99", nullptr, MainControlStatus::mirrorUp);
    own.uid = sessionIdentifier();
    Device remote = device("Remote", "10.0.0.3", "u3", MainControlStatus::txButton);
    remote.isRemoteUser = true;
    struct Case {
        std::optional<Device> device;
        const char* key;
        bool selectable;
    };
    const Case cases[] = {
        {own, "MainControlSheetAbandonTitle", true},
        {device("By address", "10.0.0.8", nullptr, MainControlStatus::connected), "MainControlSheetAbandonTitle", true},
        {device("Other uid", "10.0.0.8", "other", MainControlStatus::connected), "MainControlSheetPermissionTitle", true},
        {remote, "MainControlSheetWebCastingButtonTitle", false},
        {device("Tx", "1", "t", MainControlStatus::txButton), "MainControlSheetTxButtonTitle", false},
        {device("Air", "1", "a", MainControlStatus::airplay), "MainControlSheetAirplayTitle", false},
        {device("Mira", "1", "m", MainControlStatus::miracast), "MainControlSheetMiracastTitle", false},
        {device("Cc", "1", "c", MainControlStatus::chromecast), "MainControlSheetChromecastTitle", false},
        {device("Web", "1", "w", MainControlStatus::webcasting), "MainControlSheetPermissionTitle", true},
        {std::nullopt, "MainControlSheetPermissionTitle", true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.key);
        const MainControllerSheet::ControlRow row = MainControllerSheet::controlRow(each.device);
        EXPECT_EQ(row.titleKey, QString::fromLatin1(each.key));
        EXPECT_EQ(row.selectable, each.selectable);
        EXPECT_DOUBLE_EQ(row.opacity, each.selectable ? 1.0 : 0.5);
    }
}

TEST_F(ModeratorWindow, TheClientSheetDisconnectsHandsOverAndAbandons)
{
    HomeManger::shared().clientIP = QStringLiteral("10.0.0.8");
    Device own = device("Mine", "10.0.0.8", nullptr, MainControlStatus::connected);
    const Device guest = device("Guest", "10.0.0.4", "u4", MainControlStatus::mirrorDown);
    const Device air = device("Air", "10.0.0.5", "u5", MainControlStatus::airplay);
    MainControlViewController* page = showWindow({own, guest, air});

    // A dimmed row keeps the sheet open and sends nothing; the disconnect row sends and closes.
    page->showControllerSheet(air);
    auto* sheet = qobject_cast<MainControllerSheet*>(waitForSheet());
    ASSERT_NE(sheet, nullptr);
    test::pump(50);
    EXPECT_TRUE(test::goodLayout(sheet, QStringLiteral("moderator-client-sheet")));
    sheet->shouldSelectRow(0);
    sheet->shouldSelectRow(0);
    test::pump(100);
    EXPECT_EQ(ViewController::attachedSheet(window.get()), sheet);
    QTest::mouseClick(static_cast<QPushButton*>(sheet->row(1)), Qt::LeftButton);
    waitSheetGone();
    ASSERT_EQ(sent("hostController").size(), 1u);
    EXPECT_EQ(board.messages("hostController").back(),
              (QJsonObject{{"type", "hostController"}, {"cmd", "connection"}, {"action", "disconnect"}, {"name", "Air"},
                           {"ip", "10.0.0.5"}, {"uid", "u5"}}));

    // Cancel sends nothing.
    page->showControllerSheet(guest);
    sheet = qobject_cast<MainControllerSheet*>(waitForSheet());
    ASSERT_NE(sheet, nullptr);
    sheet->didCancelClick();
    waitSheetGone();
    test::pump(100);
    EXPECT_EQ(board.messages("hostController").size(), 1u);

    // Handing over to the guest: confirm in the sheet, then in the alert.
    page->showControllerSheet(guest);
    sheet = qobject_cast<MainControllerSheet*>(waitForSheet());
    ASSERT_NE(sheet, nullptr);
    sheet->shouldSelectRow(0);
    test::waitUntil([&] { return qobject_cast<AlertSheet*>(ViewController::attachedSheet(window.get())) != nullptr; }, 3000);
    auto* alert = qobject_cast<AlertSheet*>(ViewController::attachedSheet(window.get()));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->requestType(), RequestType::abandonMC);
    alert->didConfirmClick();
    ASSERT_EQ(sent("hostController", 2).size(), 2u);
    EXPECT_EQ(board.messages("hostController").back(),
              (QJsonObject{{"type", "hostController"}, {"cmd", "transfer"}, {"action", "transfer"}, {"name", "Guest"},
                           {"ip", "10.0.0.4"}, {"uid", "u4"}}));
    EXPECT_FALSE(HomeManger::shared().isHost);
    ASSERT_TRUE(test::waitUntil([&] { return homePages >= 1; }));
    // The page hears its own "hostControllerAbandon" too, and still makes one home page.
    test::pump(100);
    EXPECT_EQ(homePages, 1);

    // Abandoning from this computer's own row: the abandon, then do-not-disturb off.
    HomeManger::shared().isHost = true;
    HomeManger::shared().isDoNotDisturbEnable = true;
    page = showWindow({own, guest});
    page->askAbandonConfirmation(own);
    alert = qobject_cast<AlertSheet*>(waitForSheet());
    ASSERT_NE(alert, nullptr);
    alert->didConfirmClick();
    ASSERT_TRUE(test::waitUntil([&] { return board.messages("doNotDisturb").size() == 1; }));
    const QStringList after = lines();
    const QJsonObject abandon = json(after.at(after.size() - 2));
    EXPECT_EQ(abandon.value("cmd"), QLatin1String("transfer"));
    EXPECT_EQ(abandon.value("action"), QLatin1String("abandon"));
    EXPECT_EQ(abandon.value("uid"), sessionIdentifier());
    EXPECT_EQ(json(after.back()), (QJsonObject{{"type", "doNotDisturb"}, {"cmd", "status"}, {"action", false}}));
    EXPECT_FALSE(HomeManger::shared().isHost);
    const int before = homePages;
    EXPECT_GT(before, 0);
    ASSERT_TRUE(test::waitUntil([&] { return homePages >= 2; }));
    test::pump(100);
    EXPECT_EQ(homePages, 2);
    EXPECT_EQ(content() ? content()->objectName() : QString(), QStringLiteral("homePage"));
}

TEST_F(ModeratorWindow, TheBoardsRequestsAreAnsweredHereAndALostSessionEndsOnDiscovery)
{
    MainControlViewController* page = showWindow({});
    HomeManger::shared().requestDevice = device("Asker", "10.0.0.6", "u6", MainControlStatus::connected);
    ModeratorSession::presentAlert(page, QStringLiteral("AskPermissionName"), AlertType::confirm, RequestType::hostControl);
    auto* alert = qobject_cast<AlertSheet*>(waitForSheet());
    ASSERT_NE(alert, nullptr);
    alert->didCancelClick();
    ASSERT_EQ(sent("hostController").size(), 1u);
    EXPECT_EQ(board.messages("hostController").back(),
              (QJsonObject{{"type", "hostController"}, {"cmd", "transfer"}, {"action", "deny"}, {"name", "Asker"},
                           {"ip", "10.0.0.6"}, {"uid", "u6"}}));
    waitSheetGone();

    // The moderator removed this computer: the alert, whichever way it closes, ends the session.
    NotificationCenter::defaultCenter().post(QStringLiteral("socketDisconnected"));
    alert = qobject_cast<AlertSheet*>(waitForSheet());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->requestType(), RequestType::connectFail);
    NotificationCenter::defaultCenter().post(QStringLiteral("dismissAllAlertview"));
    ASSERT_TRUE(test::waitUntil([&] { return discoveryPages == 1; }));
    ASSERT_TRUE(test::waitUntil([&] { return content() && content()->objectName() == QLatin1String("discoveryPage"); }));
    EXPECT_TRUE(board.waitForLine(QStringLiteral(R"({"cmd":"stop","type":"connection"})")) ||
                !board.messages("connection").empty());
    EXPECT_FALSE(HomeManger::shared().isHost);
}

TEST_F(ModeratorWindow, TheTutorialShowsOnceAndAgainFromItsButton)
{
    HomeManger::shared().storage().set(QStringLiteral("isMCTutorial"), false);
    MainControlViewController* page = showWindow({device("A", "10.0.0.1", "u1", MainControlStatus::mirrorUp)});
    ASSERT_NE(page->toolbar(), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return page->tutorialView()->isVisible(); })) << page->tutorialView()->parent();
    test::saveScreenshot(window.get(), QStringLiteral("moderator-tutorial"));
    QTest::mouseClick(page->tutorialView()->tips().front(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !page->tutorialView()->isVisible(); }));
    EXPECT_TRUE(HomeManger::shared().isMCTutorial());
    page = showWindow({});
    test::pump(100);
    EXPECT_FALSE(page->tutorialView()->isVisible());
    QTest::mouseClick(page->mainControlTutorialButton(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return page->tutorialView()->isVisible(); }));
}

TEST_F(ModeratorWindow, TheCoverHidesTheCastersUntilThisComputerComesToTheFront)
{
    HomeManger::shared().isForeground = false;
    MainControlViewController* page = showWindow({device("A", "10.0.0.1", "u1", MainControlStatus::mirrorUp)});
    EXPECT_TRUE(page->mainControlView()->blurView()->isVisible());
    page->didTypeClick(MainControlType::connected);
    test::pump(50);
    EXPECT_FALSE(page->mainControlView()->blurView()->isVisible());
    page->didTypeClick(MainControlType::mirrorUp);
    test::pump(50);
    ASSERT_TRUE(page->mainControlView()->blurView()->isVisible());
    QTest::mouseClick(page->mainControlView()->blurView()->foregroundButton(), Qt::LeftButton);
    ASSERT_EQ(sent("hostController").size(), 1u);
    EXPECT_EQ(board.messages("hostController").back(),
              (QJsonObject{{"type", "hostController"}, {"cmd", "hostRefresh"}, {"mirrorConfirm", false},
                           {"connectionWindow", false}, {"isForeground", true}}));
    EXPECT_TRUE(test::waitUntil([&] { return !page->mainControlView()->blurView()->isVisible(); }));
}

TEST_F(ModeratorWindow, LayoutOfTheModeratorWindow)
{
    QList<Device> list;
    for (int index = 0; index < 8; ++index)
        list.append(device(QStringLiteral("Client with a rather long name %1").arg(index).toUtf8().constData(), "10.0.0.1",
                           QByteArray::number(index).constData(),
                           index % 2 ? MainControlStatus::airplay : MainControlStatus::mirrorUp, index != 3,
                           index == 2 ? std::optional<qint64>(0) : std::nullopt));
    MainControlViewController* page = showWindow(list);
    test::pump(100);
    QList<const QWidget*> elided;
    for (QWidget* each : page->mainControlView()->rows())
        elided.append(static_cast<MCDeviceCell*>(each)->deviceText());
    test::LayoutRules rules;
    rules.elided = elided;
    EXPECT_TRUE(test::goodLayout(window.get(), QStringLiteral("moderator-window"), rules));
}

} // namespace
} // namespace lc
