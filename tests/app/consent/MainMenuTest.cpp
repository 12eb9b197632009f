#include "app/consent/AboutBox.h"
#include "app/consent/ConsentLook.h"
#include "app/consent/DeviceName.h"
#include "app/consent/EditDeviceNameViewController.h"
#include "app/consent/MainMenu.h"
#include "app/ui/Palette.h"
#include "app/consent/TermsViewController.h"
#include "app/core/HomeManger.h"
#include "platform/foundation/UserDefaults.h"
#include "FreshProfile.h"
#include "KeyboardCheck.h"
#include "LayoutCheck.h"
#include "TestUtil.h"

#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QLabel>
#include <QTest>

#include <QMainWindow>

#include <gtest/gtest.h>

#include <cmath>

using namespace lc;

namespace {

class MainMenuTest : public testing::Test {
protected:
    test::FreshProfile profile;

    MainMenu::Environment environment()
    {
        return {[this] { return connected; }, [this] {
                    ++adminChecks;
                    return admin;
                },
                [this] { ++updateChecks; }, [this] { ++nameUpdates; }, true, {}, {}};
    }

    bool connected = false;
    bool admin = false;
    int adminChecks = 0;
    int updateChecks = 0;
    int nameUpdates = 0;
};

std::vector<QAction*> items(const MainMenu& menu)
{
    const QList<QAction*> actions = menu.deviceSettingMenu()->actions();
    return {actions.begin(), actions.end()};
}

} // namespace

TEST_F(MainMenuTest, ItemsFollowTheConnectedAndAdministratorStates)
{
    struct Case {
        bool connected;
        bool admin;
        std::vector<QAction* (MainMenu::*)() const> expected;
        bool adminChecked;
    };
    const std::vector<Case> cases = {
        {true, true,
         {&MainMenu::deviceNameMenuItem, &MainMenu::EULAMenuItem, &MainMenu::ServiceTermsMenuItem,
          &MainMenu::PrivacyPolicyMenuItem},
         false},
        {false, false,
         {&MainMenu::deviceNameMenuItem, &MainMenu::networkTestMenuItem, &MainMenu::EULAMenuItem,
          &MainMenu::ServiceTermsMenuItem, &MainMenu::PrivacyPolicyMenuItem},
         true},
        {false, true,
         {&MainMenu::deviceNameMenuItem, &MainMenu::networkTestMenuItem, &MainMenu::EULAMenuItem,
          &MainMenu::ServiceTermsMenuItem, &MainMenu::PrivacyPolicyMenuItem, &MainMenu::OTAMenuItem},
         true},
    };
    for (const Case& c : cases) {
        // Built once with the opposite state, then rebuilt on "updateMenu" with the state of the row.
        connected = !c.connected;
        admin = !c.admin;
        MainMenu menu(environment());
        connected = c.connected;
        admin = c.admin;
        adminChecks = 0;
        NotificationCenter::defaultCenter().post(MainMenu::kUpdateMenuNotification);
        test::pump(10);
        std::vector<QAction*> expected;
        for (auto item : c.expected)
            expected.push_back((menu.*item)());
        EXPECT_EQ(items(menu), expected) << c.connected << c.admin;
        EXPECT_EQ(adminChecks > 0, c.adminChecked);
        for (QAction* item : items(menu))
            EXPECT_TRUE(item->isEnabled());
    }
}

TEST_F(MainMenuTest, AllowListItemOpensTheEditorWhenTheApplicationOffersIt)
{
    int opened = 0;
    MainMenu::Environment withEditor = environment();
    withEditor.openAllowList = [&] { ++opened; };
    MainMenu menu(withEditor);
    ASSERT_NE(menu.allowListMenuItem(), nullptr);
    EXPECT_EQ(menu.allowListMenuItem()->text(), consent::localized("AllowListManagementTitle"));
    const auto actions = items(menu);
    ASSERT_GE(actions.size(), 3u);
    EXPECT_EQ(actions[2], menu.allowListMenuItem());
    EXPECT_EQ(actions[3], menu.EULAMenuItem());
    menu.allowListMenuItem()->trigger();
    EXPECT_EQ(opened, 1);
}

TEST_F(MainMenuTest, ThePlayerItemIsOfferedWhileABoardIsConnected)
{
    int opened = 0;
    MainMenu::Environment withPlayer = environment();
    withPlayer.openAllowList = [] {};
    withPlayer.openBYOMPlayer = [&] { ++opened; };
    connected = false;
    MainMenu menu(withPlayer);
    EXPECT_EQ(menu.byomPlayerMenuItem(), nullptr);
    // Connected: after the allow list, before the documents.
    connected = true;
    NotificationCenter::defaultCenter().post(MainMenu::kUpdateMenuNotification);
    test::pump(10);
    ASSERT_NE(menu.byomPlayerMenuItem(), nullptr);
    EXPECT_EQ(menu.byomPlayerMenuItem()->text(), QStringLiteral("Board Camera && Microphone Player"));
    EXPECT_EQ(items(menu), (std::vector<QAction*>{menu.deviceNameMenuItem(), menu.allowListMenuItem(), menu.byomPlayerMenuItem(),
                                                  menu.EULAMenuItem(), menu.ServiceTermsMenuItem(), menu.PrivacyPolicyMenuItem()}));
    menu.byomPlayerMenuItem()->trigger();
    EXPECT_EQ(opened, 1);
    // Disconnected: gone again.
    connected = false;
    NotificationCenter::defaultCenter().post(MainMenu::kUpdateMenuNotification);
    test::pump(10);
    const std::vector<QAction*> offered = items(menu);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), menu.byomPlayerMenuItem()), 0);
}

TEST_F(MainMenuTest, WithoutAnUpdateServiceOrANetworkTestTheirItemsAreNotOffered)
{
    MainMenu::Environment shipped = MainMenu::defaultEnvironment();
    shipped.isCurrentUserAdmin = [] { return true; };
    MainMenu menu(shipped);
    const std::vector<QAction*> offered = items(menu);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), menu.networkTestMenuItem()), 0);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), menu.OTAMenuItem()), 0);
    EXPECT_EQ(offered.size(), 4u);
}

TEST_F(MainMenuTest, TitlesStayReadableOnTheDarkPages)
{
    QMainWindow window;
    QPalette dark = window.palette();
    dark.setColor(QPalette::Window, Palette::windowBackground());
    window.setPalette(dark);
    auto* menu = new MainMenu(environment());
    window.setMenuBar(menu);
    window.resize(426, 656);
    window.show();
    // WCAG contrast of the bar's text against its own background, as painted in the dark window.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const QImage bar = menu->grab().toImage();
    const QColor background = bar.pixelColor(bar.width() - 2, bar.height() / 2);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText}) {
        const double a = luminance(menu->palette().color(role));
        const double b = luminance(background);
        EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 4.5) << role;
    }
}

TEST_F(MainMenuTest, ApplicationMenuAndDeviceNameTitle)
{
    deviceName::store("Meeting Room PC");
    MainMenu menu(environment());
    const QList<QAction*> top = menu.actions();
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[0]->text(), "Application");
    EXPECT_EQ(top[1]->text(), consent::localized("MenuDeviceSettingTitle"));
    EXPECT_EQ(menu.quitMenuItem()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    const QList<QAction*> application = top[0]->menu()->actions();
    EXPECT_EQ(application.front()->text(), "About Lumacaster 2");
    EXPECT_EQ(menu.quitMenuItem()->text(), "Quit Lumacaster 2");
    EXPECT_EQ(menu.deviceNameMenuItem()->text(), consent::localized("MenuDeviceNameTitle") + " Meeting Room PC");

    // A new name shows after the next "updateMenu" only.
    deviceName::store("Lab");
    EXPECT_TRUE(menu.deviceNameMenuItem()->text().endsWith("Meeting Room PC"));
    NotificationCenter::defaultCenter().post(MainMenu::kUpdateMenuNotification);
    test::pump(10);
    EXPECT_TRUE(menu.deviceNameMenuItem()->text().endsWith(" Lab"));
}

// A menu takes a single "&" for the mark of a shortcut letter and does not show it: every title and item
// shows its text as written (the "&" of "Board Camera & Microphone Player", a computer named "R&D Lab").
TEST_F(MainMenuTest, EveryMenuTextShowsItsAmpersands)
{
    deviceName::store("R&D Lab");
    MainMenu::Environment everything = environment();
    everything.openAllowList = [] {};
    everything.openBYOMPlayer = [] {};
    MainMenu menu(everything);
    QStringList shown;
    const auto check = [&shown](const QList<QAction*>& actions) {
        for (const QAction* action : actions) {
            if (action->isSeparator())
                continue;
            EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty()) << action->text().toStdString();
            shown << QString(action->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
        }
    };
    for (const bool isConnected : {false, true}) {
        connected = isConnected;
        admin = true;
        NotificationCenter::defaultCenter().post(MainMenu::kUpdateMenuNotification);
        test::pump(10);
        check(menu.actions());
        for (const QAction* top : menu.actions())
            check(top->menu()->actions());
    }
    EXPECT_TRUE(shown.contains(consent::localized("MenuDeviceNameTitle") + " R&D Lab")) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Board Camera & Microphone Player"))) << shown.join(" | ").toStdString();
}

TEST_F(MainMenuTest, ItemsOpenTheirWindowsOnce)
{
    MainMenu menu(environment());
    menu.deviceNameMenuItem()->trigger();
    QPointer<QWidget> dialog = menu.deviceNameWindow();
    ASSERT_TRUE(dialog);
    EXPECT_NE(qobject_cast<EditDeviceNameViewController*>(dialog.data()), nullptr);
    EXPECT_TRUE(dialog->isVisible());
    menu.deviceNameMenuItem()->trigger();
    EXPECT_EQ(menu.deviceNameWindow(), dialog.data());
    dialog->close();
    EXPECT_TRUE(test::waitUntil([&] { return dialog.isNull(); }));
    menu.deviceNameMenuItem()->trigger();
    EXPECT_NE(menu.deviceNameWindow(), nullptr);
    menu.deviceNameWindow()->close();

    menu.EULAMenuItem()->trigger();
    menu.EULAMenuItem()->trigger();
    menu.PrivacyPolicyMenuItem()->trigger();
    QWidget* eula = menu.termsWindow(TermsType::checkEULA);
    ASSERT_NE(eula, nullptr);
    EXPECT_EQ(qobject_cast<TermsViewController*>(eula)->termsType(), TermsType::checkEULA);
    EXPECT_NE(menu.termsWindow(TermsType::checkPrivacyPolicy), nullptr);
    EXPECT_EQ(menu.termsWindow(TermsType::checkTermsOfService), nullptr);
    // A moved window comes back to its place.
    eula->move(600, 400);
    menu.EULAMenuItem()->trigger();
    EXPECT_EQ(eula->pos(), MainMenu::kDocumentWindowOrigin);
    eula->close();
    menu.termsWindow(TermsType::checkPrivacyPolicy)->close();

    int networkTests = 0;
    Observations observations;
    observations.add(MainMenu::kOpenNetworkTestViewNotification, [&](const Notification&) { ++networkTests; },
                     Delivery::PostingThread);
    menu.networkTestMenuItem()->trigger();
    EXPECT_EQ(networkTests, 1);
    menu.OTAMenuItem()->trigger();
    EXPECT_EQ(updateChecks, 1);
}

TEST_F(MainMenuTest, DeviceNameWindowPlacement)
{
    const QSize screen(1920, 1080);
    EXPECT_EQ(MainMenu::deviceNameWindowOrigin(&screen), QPoint(1920 / 2 - 175, 1080 - (540 + 50) - 157));
    EXPECT_EQ(MainMenu::deviceNameWindowOrigin(nullptr), QPoint(465, 450));
}


// The menus and the About window on a small screen, from the keyboard: the drop-down opens the device-name
// dialog with Down and Return; About names the product whole in its themed window, which Return or Escape
// closes, and asked again while open it comes forward instead of opening a second.
TEST_F(MainMenuTest, LayoutOfTheMenusAndTheAboutBox)
{
    deviceName::store("Meeting Room PC on the second floor");
    QMainWindow window;
    auto* menu = new MainMenu(environment());
    window.setMenuBar(menu);
    window.setCentralWidget(new QWidget);
    window.resize(426, 560);
    window.show();
    test::pump(20);
    EXPECT_TRUE(test::goodLayout(&window, QStringLiteral("menu-bar")));
    for (QMenu* dropDown : {menu->actions()[0]->menu(), menu->deviceSettingMenu()}) {
        dropDown->popup(window.mapToGlobal(QPoint(0, 0)));
        test::pump(20);
        EXPECT_TRUE(test::goodLayout(dropDown, QStringLiteral("menu-") + dropDown->objectName()));
        dropDown->hide();
    }
    QMenu* settings = menu->deviceSettingMenu();
    settings->popup(window.mapToGlobal(QPoint(0, 0)));
    test::pump(20);
    QTest::keyClick(settings, Qt::Key_Down);
    EXPECT_EQ(settings->activeAction(), menu->deviceNameMenuItem());
    QTest::keyClick(settings, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return menu->deviceNameWindow() != nullptr; }));
    menu->deviceNameWindow()->close();

    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Escape");
        QPointer<AboutBox> about = AboutBox::showShared();
        test::pump(20);
        EXPECT_EQ(AboutBox::showShared(), about.data());
        EXPECT_EQ(about->windowTitle(), consent::localized("About"));
        EXPECT_EQ(about->nameLabel()->text(), "Lumacaster 2");
        EXPECT_TRUE(about->versionLabel()->text().contains(QCoreApplication::applicationVersion()));
        EXPECT_TRUE(test::goodLayout(about, QStringLiteral("about")));
        EXPECT_TRUE(about->closeButton()->isDefault());
        EXPECT_TRUE(test::showsFocus(about->closeButton()));
        QTest::keyClick(about, key);
        EXPECT_TRUE(test::waitUntil([&] { return about.isNull(); }));
    }
}

