#include "ChannelFixture.h"
#include "SilentPeer.h"

#include "platform/foundation/UserDefaults.h"

#include <QJsonDocument>

#include <thread>

using namespace lc;
using namespace lc::test;

namespace {

const QString kFailed = QString::fromLatin1(SocketManager::kSocketConnectFailed);
const QString kCloseCastView = QString::fromLatin1(SocketManager::kCloseCastView);

} // namespace

class SocketManagerTest : public ChannelFixture {};

TEST_F(SocketManagerTest, ConnectRecordsTheBoardAndReportsNothingUntilTheHandshake)
{
    HomeManger::shared().hostName = QStringLiteral("previous board");
    connectSession();
    EXPECT_TRUE(session->client());
    EXPECT_EQ(session->clientName, QString::fromLatin1(kBoardName));
    EXPECT_EQ(session->clientIp, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(session->clientPort, board.port());
    EXPECT_TRUE(session->isHandshakeTimerActive());
    EXPECT_EQ(HomeManger::shared().hostIP, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(HomeManger::shared().lastIP, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(HomeManger::shared().hostName.isEmpty());
    UserDefaults& group = UserDefaults::suite(QString::fromLatin1(UserDefaults::kGroupSuite));
    EXPECT_EQ(group.stringValue(SocketManager::kClientIpKey), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(group.integerValue(SocketManager::kClientPortKey), board.port());
    pump(20);
    EXPECT_TRUE(notificationNames().isEmpty());
    EXPECT_EQ(board.connectionsAccepted(), 1);
}

TEST_F(SocketManagerTest, LinesReachTheDispatcherInOrderAndAckIsKeptBack)
{
    connectSession();
    board.sendRaw("{\"type\":\"connectPassword\",\"cmd\":\"authentication\",\"action\":false}\nack\n"
                  "{\"type\":\"hostInfo\",\"clientIP\":\"127.0.0.1\"}\n");
    ASSERT_TRUE(waitUntil([&] { return dispatched.size() == 2; }));
    EXPECT_EQ(dispatched[0], QStringLiteral("{\"type\":\"connectPassword\",\"cmd\":\"authentication\",\"action\":false}"));
    EXPECT_EQ(dispatched[1], QStringLiteral("{\"type\":\"hostInfo\",\"clientIP\":\"127.0.0.1\"}"));
    EXPECT_TRUE(session->hasReceivedAck());
}

TEST_F(SocketManagerTest, AcksTakeEffectInTheirPlaceAmongTheLinesOfOneRead)
{
    connectSession();
    QStringList seen;
    session->setLineHandler([&](const QString& line) {
        seen.append(line + (session->hasReceivedAck() ? QStringLiteral(" acked") : QString()));
    });
    board.sendRaw("{\"n\":1}\n{\"n\":2}\nack\n{\"n\":3}\nack\n{\"n\":4}\n");
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 4; }));
    EXPECT_EQ(seen, (QStringList{"{\"n\":1}", "{\"n\":2}", "{\"n\":3} acked", "{\"n\":4} acked"}));
}

TEST_F(SocketManagerTest, LinesAfterTheSessionLetGoOfItsConnectionAreNotDispatched)
{
    struct Row {
        const char* name;
        std::function<void(SocketManager&)> onStop;
    };
    const Row rows[] = {
        {"disconnect", [](SocketManager& s) { s.disconnect(); }},
        {"leave the board", [](SocketManager& s) { s.leaveBoard(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        connectSession();
        QStringList seen;
        session->setLineHandler([&](const QString& line) {
            seen.append(line);
            if (line == QLatin1String("stop"))
                row.onStop(*session);
        });
        // Whatever reads the socket makes of it, nothing after "stop" reaches the handler.
        QByteArray stream = "one\ntwo\nstop\n";
        for (int i = 0; i < 1000; ++i)
            stream += "after\n";
        const quint64 readsBefore = session->receiveCallbacks();
        board.sendRaw(stream);
        ASSERT_TRUE(waitUntil([&] { return seen.contains(QStringLiteral("stop")); }));
        ASSERT_TRUE(board.waitForNoClient());
        pump(50);
        EXPECT_EQ(seen, (QStringList{"one", "two", "stop"})) << session->receiveCallbacks() - readsBefore << " reads";
    }
}

TEST_F(SocketManagerTest, AFloodOfLinesArrivesWholeAndInOrder)
{
    connectSession();
    constexpr int kLines = 50000;
    QByteArray stream;
    for (int i = 0; i < kLines; ++i)
        stream += "{\"i\":" + QByteArray::number(i) + "}\n" + (i % 100 == 0 ? "ack\n" : "");
    board.sendRaw(stream);
    ASSERT_TRUE(waitUntil([&] { return dispatched.size() >= kLines; }, 20000)) << dispatched.size();
    ASSERT_EQ(dispatched.size(), kLines);
    for (int i = 0; i < kLines; ++i)
        ASSERT_EQ(dispatched[i], QStringLiteral("{\"i\":%1}").arg(i));
    EXPECT_TRUE(session->hasReceivedAck());
}

TEST_F(SocketManagerTest, EveryMessageIsOneCompactLineAndLinesNeverInterleave)
{
    connectSession();
    session->send(QJsonObject{{"type", "bye"}, {"text", "two\nlines"}});
    ASSERT_TRUE(board.waitForLineCount(1));
    EXPECT_EQ(board.lines()[0], QStringLiteral("{\"text\":\"two\\nlines\",\"type\":\"bye\"}"));

    // Many writers at once: every line arrives whole.
    constexpr int kThreads = 4;
    constexpr int kPerThread = 250;
    const QString filler(2000, QLatin1Char('x'));
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                session->send(QJsonObject{{"type", "touch"}, {"t", t}, {"i", i}, {"pad", filler}});
        });
    for (auto& writer : writers)
        writer.join();
    ASSERT_TRUE(board.waitForLineCount(1 + kThreads * kPerThread, 20000));
    std::vector<int> next(kThreads, 0);
    for (const auto& line : board.lines().mid(1)) {
        const QJsonObject message = QJsonDocument::fromJson(line.toUtf8()).object();
        ASSERT_EQ(message.value("pad").toString(), filler) << "a line was cut or mixed with another";
        const int t = message.value("t").toInt();
        EXPECT_EQ(message.value("i").toInt(), next[t]++) << "lines of one writer left out of order";
    }
}

TEST_F(SocketManagerTest, SendWithoutConnectionPostsFailedThenCloseCastView)
{
    session->send(QJsonObject{{"type", "bye"}});
    EXPECT_EQ(notificationNames(), (QStringList{kFailed, kCloseCastView}));

    Result completed = Result::success();
    session->sendText(QStringLiteral("hi"), [&](const Result& result) { completed = result; });
    EXPECT_EQ(completed, Result::failure(SocketError::connectionClosed));
    pump(20);
    EXPECT_EQ(board.connectionsAccepted(), 0);
}

TEST_F(SocketManagerTest, SendAfterTheWrapperWasCancelledWritesAndReportsNothing)
{
    connectSession();
    session->client()->disconnect();
    session->send(QJsonObject{{"type", "bye"}});
    pump(50);
    EXPECT_TRUE(board.lines().isEmpty());
    EXPECT_TRUE(notificationNames().isEmpty());
}

TEST_F(SocketManagerTest, TextThatCannotBeEncodedIsReportedAsInvalidData)
{
    connectSession();
    std::optional<Result> completed;
    session->sendText(QString(QChar(0xD800)), [&](const Result& result) { completed = result; });
    ASSERT_TRUE(completed);
    EXPECT_EQ(*completed, Result::failure(SocketError::invalidData));
}

TEST_F(SocketManagerTest, DisconnectEndsTheConnectionAndIsSafeToRepeat)
{
    session->disconnect();
    connectSession();
    isHostSupportShareMedia = false;
    session->disconnect();
    session->disconnect();
    EXPECT_FALSE(session->client());
    EXPECT_FALSE(session->isSocketConnected());
    EXPECT_FALSE(session->isHandshakeTimerActive());
    EXPECT_TRUE(isHostSupportShareMedia.load());
    EXPECT_EQ(clock.clock.pendingTimers(), 1) << "only the cancelled connect time-out may remain";
    EXPECT_TRUE(board.waitForNoClient());
    EXPECT_TRUE(notificationNames().isEmpty());
}

// A line handed over just before the channel closes still reaches the board: the goodbye of every path
// that ends a session (the user's disconnect, a page's end of the session, the moderator's removal as the
// application handles it: the goodbye, then at once the close).
TEST_F(SocketManagerTest, WhatIsSentBeforeTheCloseReachesTheBoardFirst)
{
    const QString stop = QStringLiteral(R"({"cmd":"stop","type":"connection"})");
    struct Row {
        const char* name;
        std::function<void(SocketManager&)> end;
    };
    const Row rows[] = {
        {"send, then disconnect", [](SocketManager& s) { s.send(outgoing::connectionStop()); s.disconnect(); }},
        {"send, then leave the board", [](SocketManager& s) { s.send(outgoing::connectionStop()); s.leaveBoard(); }},
        {"end the session", [](SocketManager& s) { s.endSession(); }},
        {"removed by the moderator",
         [](SocketManager& s) {
             s.advance(ConnectionEvent::removedByModerator);
             s.send(outgoing::connectionStop());
             s.disconnect();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        connectSession();
        const qsizetype before = board.lines().size();
        for (int i = 0; i < 50; ++i)
            session->send(QJsonObject{{"type", "client"}, {"n", i}});
        row.end(*session);
        EXPECT_EQ(session->client(), nullptr);
        ASSERT_TRUE(board.waitForLine(stop));
        ASSERT_TRUE(board.waitForNoClient());
        const QStringList lines = board.lines().mid(before);
        EXPECT_EQ(lines.size(), 51);
        EXPECT_EQ(lines.count(stop), 1);
        EXPECT_EQ(lines.last(), stop);
        pump(50);
        EXPECT_TRUE(notificationNames().isEmpty());
    }
}

TEST_F(SocketManagerTest, FailedConnectPostsOnlyWhileAConnectionIsWanted)
{
    FakeBoard closed;
    ASSERT_TRUE(closed.listen());
    const quint16 port = closed.port();
    closed.stopListening();

    session->advance(ConnectionEvent::attemptSettled);
    session->connectTo(QStringLiteral("127.0.0.1"), port, QStringLiteral("gone"));
    // The attempt fails without a word.
    ASSERT_EQ(session->connectionStep(), ConnectionStep::connecting);
    ASSERT_TRUE(waitUntil([&] { return session->connectionStep() != ConnectionStep::connecting; }));
    pump();
    EXPECT_TRUE(notificationNames().isEmpty());

    session->advance(ConnectionEvent::attemptWanted);
    LogCapture logs;
    session->connectTo(QStringLiteral("127.0.0.1"), port, QStringLiteral("gone"));
    ASSERT_TRUE(waitForNotification(kCloseCastView));
    EXPECT_EQ(notificationNames(), (QStringList{kFailed, kCloseCastView}));
    EXPECT_FALSE(session->client());
    EXPECT_TRUE(logs.contains("[SocketManager] socket connected error: queryFailed"));
}

TEST_F(SocketManagerTest, OutcomeOfAnAbandonedAttemptIsIgnored)
{
    session->advance(ConnectionEvent::attemptWanted);
    session->connectTo(QStringLiteral("127.0.0.1"), board.port(), QStringLiteral("first"));
    const auto first = session->client();
    // Asked again before the first outcome arrived.
    session->connectTo(QStringLiteral("127.0.0.1"), board.port(), QStringLiteral("second"));
    ASSERT_TRUE(waitUntil([&] { return session->isSocketConnected(); }));
    pump(50);
    EXPECT_NE(session->client(), first);
    EXPECT_EQ(session->clientName, QStringLiteral("second"));
    EXPECT_TRUE(notificationNames().isEmpty());
}

TEST_F(SocketManagerTest, SilentBoardTimesOutAfterFiveSeconds)
{
    SilentPeer silent;
    ASSERT_TRUE(silent.isReady());
    session->advance(ConnectionEvent::attemptWanted);
    session->connectTo(QStringLiteral("127.0.0.1"), silent.port(), QStringLiteral("silent"));
    clock.clock.advance(std::chrono::milliseconds(4999));
    pump(50);
    EXPECT_TRUE(notificationNames().isEmpty());
    clock.clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitForNotification(kCloseCastView));
    EXPECT_EQ(notificationNames(), (QStringList{kFailed, kCloseCastView}));
}
