// Leaving a board from the home window, with two fake boards on loopback and the manual clock: the
// device switcher, the user's disconnect, and the lost session with its reconnection. After each path
// nothing of the old session stays: no connection to the old board, no home page, toolbar or wait timer.

#include "ChannelWaits.h"
#include "HomeWindowFixture.h"
#include "LayoutCheck.h"
#include "LocalHttpService.h"
#include "SilentPeer.h"

#include "app/core/Localization.h"
#include "app/ui/PaddingButton.h"

#include <QComboBox>
#include <QTextEdit>
#include <QToolBar>

namespace lc {
namespace {

using namespace std::chrono_literals;
using test::boardTitle;

const QString kStop = QStringLiteral("{\"cmd\":\"stop\",\"type\":\"connection\"}");

class HomeSessionTest : public test::HomeWindowFixture {
protected:
    void SetUp() override
    {
        HomeWindowFixture::SetUp();
        // The application delegate's part of a lost session: reconnect, and tell the windows a second later.
        NotificationCenter::defaultCenter().addObserver(this, QString::fromLatin1(SocketManager::kHeartbeatFailed),
                                                        [](const Notification&) {
                                                            SocketManager::shared().advance(ConnectionEvent::autoReconnectBegan);
                                                            MainQueue::asyncAfter(1s, [] {
                                                                NotificationCenter::defaultCenter().post(
                                                                    QString::fromLatin1(HomeViewController::kHeartbeatDisconnected));
                                                            });
                                                        });
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(this);
        HomeWindowFixture::TearDown();
    }

    int switcherIndexOf(const QString& title) const { return home()->homePopupButton()->findText(title); }

    // The board stops answering "hi": the next heartbeat check finds no "ack".
    void loseTheBoard(test::FakeBoard& board)
    {
        board.script().answerHi = false;
        for (int second = 0; second < 30 && !SocketManager::shared().isAutoReconnect(); ++second) {
            clock.clock.advance(1s);
            settle();
        }
        ASSERT_TRUE(SocketManager::shared().isAutoReconnect());
    }

    // Board A stops answering and listening: the home page gives way to discovery, which tries again.
    void loseTheBoardForGood()
    {
        loseTheBoard(boardA);
        boardA.stopListening();
        clock.clock.advance(1s);
        settle();
        clock.clock.advance(HomeViewController::kFinishDisconnectDelay);
        ASSERT_TRUE(test::waitUntil([&] { return discovery() != nullptr; }));
    }

    void confirmDisconnect()
    {
        click(home()->homeView()->disconnectButton());
        ASSERT_TRUE(test::waitUntil([&] { return alertShowing(RequestType::disconnect); }));
        click(alert()->confirmButton());
    }
};

TEST_F(HomeSessionTest, TheSwitcherMovesTheSessionToTheOtherBoard)
{
    admitTo(boardA, kBoardA);
    fillSwitcher();
    HomeViewController* page = home();

    // The current board: nothing happens.
    page->homePopupButtonWasSelected(switcherIndexOf(boardTitle("Board A", kBoardA)));
    settle();
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(boardA.connectionsAccepted(), 1);
    EXPECT_FALSE(SocketManager::shared().isConnecting());

    HomeManger::shared().lastBYOMCameraEnable = true;
    page->homePopupButtonWasSelected(switcherIndexOf(boardTitle("Board B", kBoardB)));
    ASSERT_TRUE(test::waitUntil([&] { return alertShowing(RequestType::connecting); })) << alerts();
    EXPECT_FALSE(HomeManger::shared().lastBYOMCameraEnable);
    ASSERT_TRUE(boardB->waitForClient());
    // The old board gets no goodbye on a switch; its connection simply ends.
    ASSERT_TRUE(boardA.waitForNoClient());
    EXPECT_EQ(boardA.count(kStop), 0);
    ASSERT_TRUE(test::waitForOpenConnection());
    clock.clock.advance(4s);
    ASSERT_TRUE(test::waitUntil([&] { return alert() == nullptr && !SocketManager::shared().isConnecting(); }))
        << alerts() << " " << describe(SocketManager::shared().connectionStep());
    EXPECT_EQ(boardB->messages(QStringLiteral("clientInfo")).size(), 1u);
    // The page stays; the switcher follows the new board.
    EXPECT_EQ(home(), page);
    ASSERT_TRUE(test::waitUntil([&] { return page->homePopupButton()->currentText() == boardTitle("Board B", kBoardB); }));
    EXPECT_EQ(HomeManger::shared().hostUID, QStringLiteral("u-b"));
    EXPECT_FALSE(SocketManager::shared().isAutoReconnect());
    EXPECT_EQ(HomeManger::shared().activeFeature, FeatureCategory::none);

    // The session goes on with board B: "hi" every four seconds.
    const int his = boardB->count(QStringLiteral("hi"));
    clock.clock.advance(4s);
    ASSERT_TRUE(test::waitUntil([&] { return boardB->count(QStringLiteral("hi")) == his + 1; }));
}

// A switch to a board of a newer protocol generation: the alert that this program is too old, once
// closed, starts the automatic update check.
TEST_F(HomeSessionTest, TheTooOldAlertStartsTheUpdateCheckWhenItCloses)
{
    test::LocalHttpService updates;
    ASSERT_TRUE(updates.start());
    updates.route("GET", HomeManger::kOTAQueryPath, test::LocalHttpService::Answer{200, R"({"ResultCode":9907})", "application/json"});
    HomeManger::shared().storage().set(QString::fromLatin1(settings::kUpdateServiceURL), updates.address());
    admitTo(boardA, kBoardA);
    fillSwitcher();
    boardB->script().matchCode = 10;
    home()->homePopupButtonWasSelected(switcherIndexOf(boardTitle("Board B", kBoardB)));
    ASSERT_TRUE(boardB->waitForClient());
    ASSERT_TRUE(test::waitForOpenConnection());
    clock.clock.advance(4s);
    ASSERT_TRUE(test::waitUntil([&] { return alertShowing(RequestType::clientNeedUpdate); }));
    EXPECT_EQ(updates.count("GET"), 0);
    click(alert()->cancelButton());
    // Both markets are asked, the second once the first has answered.
    ASSERT_TRUE(test::waitUntil([&] { return updates.count("GET") == 2; }, 30000));
    updates.stop();
}

TEST_F(HomeSessionTest, AFailedSwitchEndsOnTheDiscoveryPage)
{
    admitTo(boardA, kBoardA);
    fillSwitcher();
    boardB->stopListening();
    home()->homePopupButtonWasSelected(switcherIndexOf(boardTitle("Board B", kBoardB)));
    ASSERT_TRUE(test::waitUntil([&] { return alertShowing(RequestType::connectingFail); }));
    EXPECT_FALSE(SocketManager::shared().isConnecting());
    click(alert()->cancelButton());
    ASSERT_TRUE(test::waitUntil([&] { return alert() == nullptr; }));
    clock.clock.advance(HomeViewController::kFinishDisconnectDelay);
    expectNothingLeftOf(boardA);
    EXPECT_FALSE(SocketManager::shared().isAutoReconnect());
}

TEST_F(HomeSessionTest, DisconnectSaysStopThenReturnsToDiscovery)
{
    admitTo(boardA, kBoardA);
    // Cancelling the question keeps the session.
    click(home()->homeView()->disconnectButton());
    ASSERT_TRUE(test::waitUntil([&] { return alertShowing(RequestType::disconnect); }));
    click(alert()->cancelButton());
    ASSERT_TRUE(test::waitUntil([&] { return alert() == nullptr; }));
    EXPECT_NE(home(), nullptr);
    EXPECT_EQ(boardA.count(kStop), 0);

    HomeManger::shared().isDownloading = true;
    HomeManger::shared().lastBYOMMicEnable = true;
    confirmDisconnect();
    // The goodbye goes out while the channel is still open; the channel closes a tenth of a second later.
    ASSERT_TRUE(boardA.waitForLine(kStop));
    EXPECT_TRUE(boardA.hasClient());
    EXPECT_EQ(downloadCancels, 1);
    EXPECT_FALSE(HomeManger::shared().lastBYOMMicEnable);
    clock.clock.advance(HomeViewController::kFinishDisconnectDelay);
    expectNothingLeftOf(boardA);
    EXPECT_EQ(SocketManager::shared().client(), nullptr);
    // Downloads cut by the disconnect are reported on the discovery page.
    ASSERT_TRUE(test::waitUntil([&] { return alertShowing(RequestType::downloadMediaFailed); }));
    EXPECT_EQ(alert()->parentWidget(), window.get());
    click(alert()->cancelButton());
    ASSERT_TRUE(test::waitUntil([&] { return alert() == nullptr; }));
    // Nobody reconnects.
    clock.clock.advance(5s);
    settle();
    EXPECT_EQ(boardA.connectionsAccepted(), 1);
}

// The user confirms Disconnect and the board closes the channel right after the goodbye, before the
// teardown's tenth of a second: the "hi" that then fails belongs to a session already ended. The window
// ends on the board list, and nothing reconnects, however long the clock runs afterwards.
TEST_F(HomeSessionTest, ADisconnectEndsOnTheBoardListWhateverTheChannelReportsAfterwards)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (!home())
            admitTo(boardA, kBoardA);
        ASSERT_NE(home(), nullptr);
        const int accepted = boardA.connectionsAccepted();
        int heartbeatFailures = 0;
        QObject observer;
        NotificationCenter::defaultCenter().addObserver(&observer, QString::fromLatin1(SocketManager::kHeartbeatFailed),
                                                        [&](const Notification&) { ++heartbeatFailures; });
        // The next "hi" falls due within the teardown's tenth of a second.
        clock.clock.advance(4s - HomeViewController::kFinishDisconnectDelay / 2);
        settle();
        const int goodbyes = boardA.count(kStop);
        confirmDisconnect();
        ASSERT_TRUE(test::waitUntil([&] { return boardA.count(kStop) == goodbyes + 1; }));
        // The board goes first: its end of the channel closes under the goodbye, then the "hi" is due.
        boardA.abortClient();
        ASSERT_TRUE(test::waitUntil([] { return SocketManager::shared().hasReadToEnd(); }));
        clock.clock.advance(HomeViewController::kFinishDisconnectDelay * 3 / 4);
        settle();
        clock.clock.advance(HomeViewController::kFinishDisconnectDelay);
        ASSERT_TRUE(test::waitUntil([&] { return discovery() != nullptr; }));
        for (int second = 0; second < 20; ++second) {
            clock.clock.advance(1s);
            settle();
        }
        EXPECT_EQ(heartbeatFailures, 0);
        EXPECT_FALSE(SocketManager::shared().isAutoReconnect());
        EXPECT_EQ(boardA.connectionsAccepted(), accepted);
        EXPECT_NE(discovery(), nullptr);
        NotificationCenter::defaultCenter().removeObserver(&observer);
        window.reset();
        setMainWindow(nullptr);
    }
}

// A goodbye the channel cannot take (a connection that never opens) holds nothing up: the teardown ends a
// tenth of a second after the confirmation, whether the channel closes under it meanwhile or not.
TEST_F(HomeSessionTest, LeavingTheBoardEndsWhateverBecomesOfTheGoodbye)
{
    struct Case {
        const char* name;
        bool channelCloses;
    };
    for (const Case testCase : {Case{"the channel closes under the goodbye", true},
                                Case{"the goodbye is never written", false}}) {
        SCOPED_TRACE(testCase.name);
        if (!home())
            admitTo(boardA, kBoardA);
        ASSERT_NE(home(), nullptr);
        test::SilentPeer silent;
        ASSERT_TRUE(silent.isReady());
        SocketManager::shared().connectTo(QStringLiteral("127.0.0.1"), silent.port(), QStringLiteral("Silent"));
        ASSERT_TRUE(test::waitUntil([] { return SocketManager::shared().client() != nullptr; }));
        confirmDisconnect();
        settle();
        // What a lost heartbeat or the moderator's removal does at that moment.
        if (testCase.channelCloses)
            SocketManager::shared().disconnect();
        clock.clock.advance(HomeViewController::kFinishDisconnectDelay);
        ASSERT_TRUE(test::waitUntil([&] { return discovery() != nullptr; }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window->findChildren<HomeViewController*>().isEmpty());
        EXPECT_EQ(SocketManager::shared().client(), nullptr);
        boardA.closeClient();
        ASSERT_TRUE(boardA.waitForNoClient());
        window.reset();
        setMainWindow(nullptr);
    }
}

TEST_F(HomeSessionTest, DisconnectAfterASilentHeartbeatLossDoesNotReconnect)
{
    admitTo(boardA, kBoardA);
    // The board falls silent; before the windows hear of it the user disconnects.
    loseTheBoard(boardA);
    ASSERT_TRUE(test::waitUntil([] { return SocketManager::shared().client() == nullptr; }));
    confirmDisconnect();
    clock.clock.advance(HomeViewController::kFinishDisconnectDelay);
    expectNothingLeftOf(boardA);
    EXPECT_FALSE(SocketManager::shared().isAutoReconnect());
    // The lost-session notice that follows finds nothing to reconnect.
    boardA.script().answerHi = true;
    clock.clock.advance(2s);
    settle();
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(boardA.connectionsAccepted(), 1);
    EXPECT_NE(discovery(), nullptr);
}

TEST_F(HomeSessionTest, ALostBoardIsReconnectedAndItsFeatureRestored)
{
    windows.available[FeatureCategory::video] = true;
    admitTo(boardA, kBoardA);
    HomeManger& store = HomeManger::shared();
    store.lastVideoListArray = {QStringLiteral("http://127.0.0.1:8080/videos/a.mp4")};
    store.lastVideoListIndex = 0;
    store.activeFeature = FeatureCategory::video;
    store.isDownloading = true;
    QPointer<HomeViewController> lost = home();

    loseTheBoard(boardA);
    ASSERT_TRUE(boardA.waitForNoClient());
    // A second later the home page gives way to discovery, which reconnects to the same board.
    boardA.script().answerHi = true;
    clock.clock.advance(1s);
    settle();
    clock.clock.advance(HomeViewController::kFinishDisconnectDelay);
    ASSERT_TRUE(test::waitUntil([&] { return discovery() != nullptr; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(lost.isNull());
    EXPECT_TRUE(store.hasDownloadFailedDuringDisconnect);
    ASSERT_TRUE(test::waitUntil([&] { return boardA.connectionsAccepted() == 2; }));
    ASSERT_TRUE(test::waitForOpenConnection());
    clock.clock.advance(4s);
    ASSERT_TRUE(test::waitUntil([&] { return home() != nullptr; }));
    // Back home without a question: the video cast reopens with its list, the lost downloads are told.
    ASSERT_TRUE(test::waitUntil([&] { return !windows.asked.empty(); }));
    EXPECT_EQ(windows.asked.back(), FeatureCategory::video);
    EXPECT_EQ(windows.mediaTypes.back(), QStringLiteral("video"));
    EXPECT_EQ(store.videoListArray, store.lastVideoListArray);
    EXPECT_EQ(store.activeFeature, FeatureCategory::video);
    ASSERT_TRUE(test::waitUntil([&] { return alertShowing(RequestType::downloadMediaFailed); }));
    EXPECT_FALSE(store.hasDownloadFailedDuringDisconnect);
    EXPECT_FALSE(SocketManager::shared().isAutoReconnect());
    EXPECT_EQ(boardA.messages(QStringLiteral("clientInfo")).size(), 2u);
}

TEST_F(HomeSessionTest, ABoardThatNeverReturnsEndsInTheLostConnectionAlert)
{
    admitTo(boardA, kBoardA);
    loseTheBoardForGood();
    expectNothingLeftOf(boardA);
    ASSERT_TRUE(test::waitUntil([&] { return alertShowing(RequestType::connecting); }));
    for (int second = 0; second < 95 && !alertShowing(RequestType::connectRetry); ++second) {
        clock.clock.advance(1s);
        settle();
    }
    ASSERT_TRUE(test::waitUntil([&] { return alertShowing(RequestType::connectRetry); }));
    EXPECT_EQ(alert()->reconnectTime(), 120);
    const QString timeLeft = Localization::localized(QStringLiteral("LostConnectionTimeLeft"));
    EXPECT_TRUE(alert()->descriptionText()->toPlainText().endsWith(timeLeft.arg("2:00")));
    clock.clock.advance(1s);
    ASSERT_TRUE(test::waitUntil([&] { return alert()->descriptionText()->toPlainText().endsWith(timeLeft.arg("1:59")); }));
    save(QStringLiteral("lost-connection.png"));
    EXPECT_TRUE(alert()->grab().save(QStringLiteral(LC_BINARY_DIR "/lost-connection-alert.png")));
    click(alert()->cancelButton());
    ASSERT_TRUE(test::waitUntil([&] { return alert() == nullptr; }));
    EXPECT_FALSE(SocketManager::shared().isAutoReconnect());
}

// The sheet shows all of its text and both buttons while it counts down and after; the count reads as time
// left, and once it has run out the text no longer offers a try.
TEST_F(HomeSessionTest, LayoutOfTheLostConnectionSheet)
{
    admitTo(boardA, kBoardA);
    loseTheBoardForGood();
    ASSERT_TRUE(test::waitUntil([&] { return alertShowing(RequestType::connecting); }));
    EXPECT_TRUE(test::goodLayout(alert(), QStringLiteral("connecting-alert")));
    for (int second = 0; second < 95 && !alertShowing(RequestType::connectRetry); ++second) {
        clock.clock.advance(1s);
        settle();
    }
    ASSERT_TRUE(test::waitUntil([&] { return alertShowing(RequestType::connectRetry); }));
    AlertSheet* lost = alert();
    const QString description = Localization::localized(QStringLiteral("LostConnectionDescription"));
    clock.clock.advance(7s);
    const QString timeLeft = Localization::localized(QStringLiteral("LostConnectionTimeLeft")).arg("1:53");
    ASSERT_TRUE(test::waitUntil([&] { return lost->descriptionText()->toPlainText() == description + " " + timeLeft; }));
    EXPECT_TRUE(test::goodLayout(lost, QStringLiteral("lost-connection-counting")));
    EXPECT_TRUE(lost->confirmButton()->isEnabled());

    for (int second = 7; second <= 120; ++second) {
        clock.clock.advance(1s);
        settle();
    }
    ASSERT_TRUE(test::waitUntil([&] { return lost->descriptionText()->toPlainText() == description; }));
    EXPECT_TRUE(test::goodLayout(lost, QStringLiteral("lost-connection-ended")));
    EXPECT_TRUE(test::goodLayout(window.get(), QStringLiteral("discovery-under-lost-connection")));
    click(lost->cancelButton());
    ASSERT_TRUE(test::waitUntil([&] { return alert() == nullptr; }));
}

} // namespace
} // namespace lc
