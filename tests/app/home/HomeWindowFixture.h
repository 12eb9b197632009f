#pragma once

// The home window against fake boards on loopback, under the manual clock: a main window that starts on
// the discovery page, is admitted by a board through the pairing code, and lands on the home page.

#include "ChannelWaits.h"
#include "BoardResponder.h"
#include "FakeBoard.h"
#include "TestUtil.h"

#include "app/channel/NsdManager.h"
#include "app/channel/SocketManager.h"
#include "app/core/BoardValues.h"
#include "app/core/HomeManger.h"
#include "app/core/PairCode.h"
#include "app/core/SettingsKeys.h"
#include "app/discovery/DiscoveryViewController.h"
#include "app/home/FeatureWindows.h"
#include "app/home/HomeButton.h"
#include "app/home/HomeView.h"
#include "app/home/HomeViewController.h"
#include "app/shell/ApplicationWiring.h"
#include "app/ui/AlertSheet.h"
#include "app/ui/ButtonStyles.h"
#include "app/ui/WindowContent.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/network/ScriptedBonjourBrowser.h"

#include <QJsonDocument>
#include <QApplication>
#include <QComboBox>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>
#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace lc::test {

// Records what the home page asks of the feature windows' maker; a window "exists" once listed.
class RecordingFeatureWindows : public FeatureWindows {
public:
    QWidget* makeFeatureContent(FeatureCategory category, const QString& mediaType) override
    {
        asked.push_back(category);
        mediaTypes.push_back(mediaType);
        return available.count(category) ? new QWidget : nullptr;
    }
    QWidget* makeShareMediaPage() override { return page(QStringLiteral("shareMediaPage")); }
    QWidget* makeBYOMPage() override { return page(QStringLiteral("byomPage")); }
    QWidget* makeMainControlPage(bool) override { return page(QStringLiteral("mainControlPage")); }
    QDialog* makeMirrorContentSelectSheet() override
    {
        ++chooserRequests;
        if (whileChooserIsMade)
            whileChooserIsMade();
        return nullptr;
    }
    bool hasFeatureWindow(FeatureCategory category) override { return available.count(category) > 0; }
    void openMediaPanel(FeatureCategory) override
    {
        NotificationCenter::defaultCenter().post(QStringLiteral("mediaSelectCancel"));
    }

    // The pages that replace the home page in the main window: none unless a test asks for them.
    QWidget* page(const QString& name) const
    {
        if (!pages)
            return nullptr;
        auto* page = new QWidget;
        page->setObjectName(name);
        return page;
    }

    bool pages = false;
    std::map<FeatureCategory, bool> available;
    std::vector<FeatureCategory> asked;
    std::vector<QString> mediaTypes;
    int chooserRequests = 0;
    // Called while the page waits for its content chooser to be made.
    std::function<void()> whileChooserIsMade;
};

inline QString boardTitle(const QString& name, const QString& ip)
{
    return name + QStringLiteral(" (") + pairCodeFromIP(ip) + QStringLiteral(")");
}

class HomeWindowFixture : public ::testing::Test {
protected:
    static inline const QString kBoardA = QStringLiteral("127.0.0.1");
    static inline const QString kBoardB = QStringLiteral("127.0.0.2");

    void SetUp() override
    {
        UserDefaults::resetShared(true);
        HomeManger::resetShared();
        resetBoardValues();
        wireApplication();
        // Disabled buttons fade, as in the application.
        installButtonFading();
        SocketManager::shared().advance(ConnectionEvent::autoReconnectEnded);
        auto browser = std::make_unique<ScriptedBonjourBrowser>();
        NsdManager::shared().setBrowser(std::move(browser));

        boardA.script().name = QStringLiteral("Board A");
        boardA.script().uid = QStringLiteral("u-a");
        ASSERT_TRUE(boardA.listen());
        boardB = std::make_unique<FakeBoard>(QHostAddress(kBoardB), boardA.port());
        boardB->script().name = QStringLiteral("Board B");
        boardB->script().uid = QStringLiteral("u-b");
        ASSERT_TRUE(boardB->listen());

        savedDiscovery = DiscoveryViewController::environment();
        savedHome = HomeViewController::environment();
        DiscoveryViewController::Environment& discovery = DiscoveryViewController::environment();
        discovery.controlPort = boardA.port();
        discovery.beacon = BoardList::BeaconSettings{QHostAddress(QHostAddress::LocalHost), 0, responder.port()};
        discovery.installAudioDrivers = [] {};
        HomeViewController::Environment& home = HomeViewController::environment();
        home.controlPort = boardA.port();
        home.beacon = BoardList::BeaconSettings{QHostAddress(QHostAddress::LocalHost), 0, responder.port()};
        home.featureWindows = &windows;
        home.hasCamera = [this] { return hasCamera; };
        home.cancelAllDownloads = [this] { ++downloadCancels; };

        UserDefaults& storage = HomeManger::shared().storage();
        storage.set(QString::fromLatin1(settings::kIsDiscoveryTutorial), true);
        storage.set(QString::fromLatin1(settings::kIsHomeTutorialVersion), QString::fromLatin1(HomeManger::HomeTutorialVersion));
    }

    void TearDown() override
    {
        // Feature windows the test opened.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != window.get() && qobject_cast<QMainWindow*>(top))
                delete top;
        window.reset();
        setMainWindow(nullptr);
        SocketManager::shared().disconnect();
        SocketManager::shared().advance(ConnectionEvent::attemptSettled);
        SocketManager::shared().advance(ConnectionEvent::autoReconnectEnded);
        HomeManger::shared().timeoutTimer.reset();
        DiscoveryViewController::environment() = savedDiscovery;
        HomeViewController::environment() = savedHome;
        NsdManager::resetShared();
        HomeManger::resetShared();
        UserDefaults::resetShared();
        resetBoardValues();
    }

    void showDiscovery()
    {
        window = std::make_unique<QMainWindow>();
        setMainWindow(window.get());
        window->setCentralWidget(new DiscoveryViewController);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(waitUntil([&] { return discovery() != nullptr && discovery()->isVisible(); }));
    }

    DiscoveryViewController* discovery() const
    {
        return window ? qobject_cast<DiscoveryViewController*>(window->centralWidget()) : nullptr;
    }
    HomeViewController* home() const
    {
        return window ? qobject_cast<HomeViewController*>(window->centralWidget()) : nullptr;
    }

    // Types the board's pairing code on the discovery page and waits for the home page.
    void admitTo(FakeBoard& board, const QString& ip)
    {
        if (!window)
            showDiscovery();
        ASSERT_NE(discovery(), nullptr);
        discovery()->discoveryView()->pairingCodeText()->setText(pairCodeFromIP(ip));
        QTest::mouseClick(discovery()->discoveryView()->connectButton(), Qt::LeftButton);
        ASSERT_TRUE(board.waitForClient());
        ASSERT_TRUE(waitForOpenConnection());
        // The first "hi" goes out 4 s after connecting; the board's "ack" opens the handshake. Waiting for
        // the open connection itself (not "alive", which a switch carries over from the previous board)
        // makes sure the heartbeat's timer runs before the clock moves.
        clock.clock.advance(std::chrono::seconds(4));
        ASSERT_TRUE(waitUntil([&] { return home() != nullptr && home()->isVisible(); }));
        ASSERT_TRUE(waitUntil([&] { return home()->toolbar() && home()->toolbar()->isVisible(); }));
    }

    // One beacon of the home page and the boards' answers: the switcher offers both boards.
    void fillSwitcher()
    {
        const int heard = responder.beacons;
        clock.clock.advance(BoardList::kBroadcastPeriod);
        ASSERT_TRUE(waitUntil([&] { return responder.beacons > heard; }));
        ASSERT_TRUE(waitUntil([&] {
            return home()->homePopupButton()->findText(boardTitle("Board B", kBoardB)) >= 0 &&
                   home()->homePopupButton()->findText(boardTitle("Board A", kBoardA)) >= 0;
        }));
    }

    template <typename Sheet>
    Sheet* visible() const
    {
        if (!window)
            return nullptr;
        for (Sheet* sheet : window->findChildren<Sheet*>())
            if (sheet->isVisible())
                return sheet;
        return nullptr;
    }
    AlertSheet* alert() const { return visible<AlertSheet>(); }
    bool alertShowing(RequestType type) const { return alert() && alert()->requestType() == type; }
    // Every alert there is, in the window or not, for a failed wait's message.
    std::string alerts() const
    {
        std::string text;
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* sheet = qobject_cast<AlertSheet*>(widget))
                text += "[alert " + std::to_string(static_cast<int>(sheet->requestType()))
                        + (sheet->isVisible() ? " visible" : " hidden")
                        + (window && window->isAncestorOf(sheet) ? " in the window" : " elsewhere") + "] ";
        return text.empty() ? std::string("no alert") : text;
    }

    // Runs everything already queued on the main thread (a marker queued last has run).
    void settle() { ASSERT_TRUE(test::settle()); }

    void save(const QString& name)
    {
        settle();
        EXPECT_TRUE(window->grab().save(QStringLiteral(LC_BINARY_DIR "/") + name));
    }

    void click(QAbstractButton* button)
    {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    // The home page's own check: what a session left behind once the window is back on discovery.
    void expectNothingLeftOf(FakeBoard& board)
    {
        ASSERT_TRUE(waitUntil([&] { return discovery() != nullptr; }));
        // The window drops its previous content on a later turn; that turn is now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window->findChildren<HomeViewController*>().isEmpty());
        EXPECT_EQ(window->findChild<QToolBar*>(QStringLiteral("homeToolBar")), nullptr);
        EXPECT_TRUE(board.waitForNoClient());
        EXPECT_FALSE(HomeManger::shared().timeoutTimer);
        EXPECT_FALSE(SocketManager::shared().isHandshakeTimerActive());
    }

    ManualClockScope clock;
    FakeBoard boardA{QHostAddress(kBoardA)};
    std::unique_ptr<FakeBoard> boardB;
    BoardResponder responder{{hostInfoReply("Board A", kBoardA, "u-a"), hostInfoReply("Board B", kBoardB, "u-b")}};
    RecordingFeatureWindows windows;
    bool hasCamera = true;
    int downloadCancels = 0;
    DiscoveryViewController::Environment savedDiscovery;
    HomeViewController::Environment savedHome;
    std::unique_ptr<QMainWindow> window;
};

} // namespace lc::test
