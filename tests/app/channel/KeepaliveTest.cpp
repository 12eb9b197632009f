#include "ChannelFixture.h"

#include "app/channel/DownloadCanceller.h"

using namespace lc;
using namespace lc::test;
using namespace std::chrono_literals;

namespace {

const QString kHi = QStringLiteral("hi");
const QString kFailed = QString::fromLatin1(SocketManager::kSocketConnectFailed);
const QString kCloseCastView = QString::fromLatin1(SocketManager::kCloseCastView);
const QString kHeartbeatFailed = QString::fromLatin1(SocketManager::kHeartbeatFailed);

} // namespace

class KeepaliveTest : public ChannelFixture {
protected:
    // Resets the board's side of the connection and waits until the session's read loop has seen it,
    // so that the next "hi" fails however slowly the machine runs.
    void abortBoardAndWait()
    {
        const quint64 before = session->receiveCallbacks();
        board.abortClient();
        ASSERT_TRUE(waitUntil([&] { return session->receiveCallbacks() > before; }));
        pump(20);
    }

    // Plays the dispatcher's part of the handshake that this test needs.
    void actAsDispatcher(bool sendClientInfo, bool acceptHostInfo)
    {
        session->setLineHandler([this, sendClientInfo, acceptHostInfo](const QString& line) {
            dispatched.append(line);
            if (line.contains(QLatin1String("\"connectPassword\""))) {
                session->advance(ConnectionEvent::boardMessageReceived);
                if (sendClientInfo) {
                    session->advance(ConnectionEvent::clientInfoSent);
                    session->send(QJsonObject{{"type", "clientInfo"}});
                }
            } else if (line.contains(QLatin1String("\"hostInfo\"")) && acceptHostInfo) {
                session->advance(ConnectionEvent::hostInfoReceived);
                session->advance(ConnectionEvent::admitted);
            }
        });
    }
};

TEST_F(KeepaliveTest, FirstHiLeavesFourSecondsAfterConnectingThenEveryFourSeconds)
{
    board.script().sendAuthentication = false;
    connectSession();
    session->advance(ConnectionEvent::attemptSettled);
    clock.clock.advance(3999ms);
    pump(50);
    EXPECT_EQ(board.count(kHi), 0);
    clock.clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return board.count(kHi) == 1; }));
    advanceSeconds(4);
    ASSERT_TRUE(waitUntil([&] { return board.count(kHi) == 2; }));
    EXPECT_EQ(board.lines(), (QStringList{kHi, kHi}));
}

TEST_F(KeepaliveTest, AnsweringBoardKeepsTheSessionForAMinute)
{
    board.script().sendAuthentication = false;
    connectSession();
    session->advance(ConnectionEvent::attemptSettled);
    advanceSeconds(60);
    ASSERT_TRUE(waitUntil([&] { return board.count(kHi) == 15; }));
    EXPECT_TRUE(session->client());
    EXPECT_TRUE(notificationNames().isEmpty());
    EXPECT_EQ(board.count(kHi), 15);
}

TEST_F(KeepaliveTest, BoardThatNeverAcksIsLostAtTheSecondCheck)
{
    board.script().answerHi = false;
    connectSession();
    session->advance(ConnectionEvent::attemptSettled);
    advanceSeconds(23);
    EXPECT_TRUE(session->client()) << "the first check passes on the connect alone";
    EXPECT_TRUE(notificationNames().isEmpty());
    LogCapture logs;
    advanceSeconds(1);
    EXPECT_EQ(notificationNames(), (QStringList{kHeartbeatFailed, kCloseCastView}));
    EXPECT_FALSE(session->client());
    EXPECT_TRUE(session->isDisconnecting());
    EXPECT_TRUE(logs.contains("[SocketManager] not get ack"));
    EXPECT_TRUE(board.waitForNoClient());
}

TEST_F(KeepaliveTest, LostBoardCancelsDownloadsAndRemembersTheOpenFeatureBeforeReporting)
{
    struct RecordingCanceller : DownloadCanceller {
        void cancelAll() override { notificationsAtCancel = notificationNames(); ++calls; }
        std::function<QStringList()> notificationNames;
        QStringList notificationsAtCancel;
        int calls = 0;
    } canceller;
    canceller.notificationNames = [this] { return notificationNames(); };
    session->setDownloadCanceller(&canceller);

    struct Row {
        const char* name;
        bool downloading;
    };
    for (const Row row : {Row{"downloads running", true}, Row{"no downloads", false}}) {
        SCOPED_TRACE(row.name);
        HomeManger::resetShared();
        HomeManger& home = HomeManger::shared();
        home.activeFeature = FeatureCategory::screen;
        home.isDownloading = row.downloading;
        canceller.calls = 0;
        {
            std::lock_guard lock(notificationMutex);
            notifications.clear();
        }
        board.script().answerHi = false;
        connectSession();
        session->advance(ConnectionEvent::attemptSettled);
        LogCapture logs;
        advanceSeconds(24);
        ASSERT_EQ(notificationNames(), (QStringList{kHeartbeatFailed, kCloseCastView}));
        EXPECT_EQ(home.lastFeature, FeatureCategory::screen);
        EXPECT_FALSE(home.isDownloading);
        EXPECT_EQ(home.hasDownloadFailedDuringDisconnect, row.downloading);
        EXPECT_EQ(canceller.calls, row.downloading ? 1 : 0);
        EXPECT_TRUE(canceller.notificationsAtCancel.isEmpty()) << "downloads go before the loss is reported";
        EXPECT_EQ(logs.contains("[SocketManager] Downloads cancelled due to heartbeat failure"), row.downloading);
        ASSERT_TRUE(board.waitForNoClient());
    }
    session->setDownloadCanceller(nullptr);
}

TEST_F(KeepaliveTest, BoardThatStopsAnsweringIsLostAfterAWholeWindowWithoutAck)
{
    board.script().sendAuthentication = false;
    board.script().onLine = [this](const QString&) { board.script().answerHi = board.count(kHi) <= 3; };
    connectSession();
    session->advance(ConnectionEvent::attemptSettled);
    // Acks came for the "hi" at 4, 8 and 12 s; the one at 12 s lands after the check at 12 s, so the
    // window from 12 to 24 s has its ack and the window from 24 to 36 s has none.
    advanceSeconds(35);
    EXPECT_TRUE(notificationNames().isEmpty());
    advanceSeconds(1);
    EXPECT_EQ(notificationNames(), (QStringList{kHeartbeatFailed, kCloseCastView}));
}

TEST_F(KeepaliveTest, FailedHiForcesTheCheckAtOnce)
{
    board.script().sendAuthentication = false;
    connectSession();
    session->advance(ConnectionEvent::attemptSettled);
    abortBoardAndWait();
    LogCapture logs;
    advanceSeconds(4);
    ASSERT_TRUE(waitForNotification(kCloseCastView));
    EXPECT_EQ(notificationNames(), (QStringList{kHeartbeatFailed, kCloseCastView}));
    EXPECT_TRUE(logs.contains("[SocketManager] send hi failure"));
}

TEST_F(KeepaliveTest, FailedHiWhileDisconnectingLeavesTheDecisionToTheRegularCheck)
{
    board.script().sendAuthentication = false;
    // A session lost to a board that stopped acking leaves the channel disconnecting until a check passes.
    board.script().answerHi = false;
    connectSession();
    session->advance(ConnectionEvent::attemptSettled);
    advanceSeconds(24);
    ASSERT_TRUE(session->isDisconnecting());
    ASSERT_TRUE(board.waitForNoClient());
    {
        std::lock_guard lock(notificationMutex);
        notifications.clear();
    }
    board.script().answerHi = true;
    connectSession();
    session->advance(ConnectionEvent::attemptSettled);
    ASSERT_TRUE(session->isDisconnecting());
    abortBoardAndWait();
    LogCapture logs;
    advanceSeconds(4);
    ASSERT_TRUE(waitUntil([&] { return logs.contains("[SocketManager] send hi failure"); }));
    advanceSeconds(7);
    EXPECT_TRUE(notificationNames().isEmpty()) << "the failed \"hi\" at 4 and 8 s forced no check";
    // The check at 12 s passes on the connect and ends the disconnecting state; the next "hi" that fails
    // (the one at 12 s or, if its failure came back before that check, the one at 16 s) forces the check
    // that reports the loss.
    advanceSeconds(5);
    ASSERT_TRUE(waitForNotification(kCloseCastView));
    EXPECT_EQ(notificationNames(), (QStringList{kHeartbeatFailed, kCloseCastView}));
}

TEST_F(KeepaliveTest, FailedHiOfAConnectionGivenUpReportsNothing)
{
    board.script().sendAuthentication = false;
    connectSession();
    abortBoardAndWait();
    // The "hi" fails while the user leaves the board: no loss is to be reported.
    clock.clock.advance(4000ms);
    session->disconnect();
    pump(100);
    EXPECT_TRUE(notificationNames().isEmpty());
}

// The user leaves the board and the board closes the channel under the goodbye: the "hi" that fails
// then, or one that failed just before, belongs to a session already ended and starts no reconnection.
TEST_F(KeepaliveTest, FailuresAfterTheGoodbyeReportNothing)
{
    struct Case {
        const char* name;
        bool hiFailsFirst;
    };
    for (const Case c : {Case{"the board closes after the goodbye", false}, Case{"a hi failed just before", true}}) {
        SCOPED_TRACE(c.name);
        board.script().sendAuthentication = false;
        connectSession();
        session->advance(ConnectionEvent::attemptSettled);
        if (c.hiFailsFirst) {
            abortBoardAndWait();
            // The failure is on its way to the main queue when the user's goodbye is said.
            clock.clock.advance(4000ms);
            session->sayGoodbye();
        } else {
            session->sayGoodbye();
            ASSERT_TRUE(board.waitForLine(QStringLiteral(R"({"cmd":"stop","type":"connection"})")));
            abortBoardAndWait();
        }
        advanceSeconds(30);
        pump(100);
        EXPECT_TRUE(notificationNames().isEmpty());
        EXPECT_FALSE(session->isAutoReconnect());
        session->leaveBoard();
        EXPECT_EQ(session->connectionStep(), ConnectionStep::disconnected);
        ASSERT_TRUE(board.waitForNoClient());
    }
}

TEST_F(KeepaliveTest, StalledHandshakeIsGivenUpWithItsReason)
{
    struct Row {
        const char* name;
        bool answerHi;
        bool sendAuthentication;
        bool sendClientInfo;
        bool answerClientInfo;
        bool connecting;
        const char* reason; // nullptr: the handshake completes
    };
    const std::vector<Row> rows = {
        {"no byte at all", false, false, false, false, true, SocketManager::kReasonNoAck},
        {"ack but no board message", true, false, false, false, true, SocketManager::kReasonNoBoardMessage},
        {"board message but no clientInfo", true, true, false, false, true, SocketManager::kReasonClientInfoNotSent},
        {"clientInfo but no hostInfo", true, true, true, false, true, SocketManager::kReasonNoHostInfo},
        {"no longer wanted", false, false, false, false, false, SocketManager::kReasonNoAck},
        {"complete handshake", true, true, true, true, true, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        board.script().answerHi = row.answerHi;
        board.script().sendAuthentication = row.sendAuthentication;
        board.script().answerClientInfo = row.answerClientInfo;
        actAsDispatcher(row.sendClientInfo, true);
        dispatched.clear();
        {
            std::lock_guard lock(notificationMutex);
            notifications.clear();
        }
        connectSession();
        session->advance(row.connecting ? ConnectionEvent::attemptWanted : ConnectionEvent::attemptSettled);
        LogCapture logs;
        // The board answers the "hi" at 4 s; clientInfo restarts the watch, which then ends 8 s later.
        advanceSeconds(4);
        if (row.sendAuthentication) {
            ASSERT_TRUE(waitUntil([&] { return dispatched.join('\n').contains(QLatin1String("\"connectPassword\"")); }));
        }
        if (row.sendClientInfo) {
            ASSERT_TRUE(board.waitForLine(QStringLiteral("{\"type\":\"clientInfo\"}")));
        }
        advanceSeconds(8);
        if (!row.reason) {
            EXPECT_FALSE(session->isHandshakeTimerActive());
            EXPECT_FALSE(logs.contains("handshake timeout"));
            EXPECT_TRUE(session->client());
            EXPECT_TRUE(notificationNames().isEmpty());
        } else {
            EXPECT_TRUE(logs.contains(std::string("[SocketManager] handshake timeout - ") + row.reason));
            if (row.connecting) {
                EXPECT_EQ(notificationNames(), (QStringList{kFailed, kCloseCastView}));
                EXPECT_FALSE(session->client());
            } else {
                EXPECT_TRUE(notificationNames().isEmpty());
                EXPECT_TRUE(session->client());
            }
        }
        session->disconnect();
        ASSERT_TRUE(board.waitForNoClient());
    }
}

TEST_F(KeepaliveTest, HandshakeTimesOutEightSecondsAfterConnecting)
{
    board.script().answerHi = false;
    connectSession();
    clock.clock.advance(7999ms);
    pump(20);
    EXPECT_TRUE(session->client());
    clock.clock.advance(1ms);
    EXPECT_EQ(notificationNames(), (QStringList{kFailed, kCloseCastView}));
}
