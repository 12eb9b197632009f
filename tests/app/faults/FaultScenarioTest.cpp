// The application's control channel against a fake board that misbehaves: it vanishes in the middle of the
// handshake or of the session, stops acking, restarts on the same address, sends a second "hostInfo",
// floods the channel, sends a line that never ends, invalid UTF-8 and numbers no integer holds. Each
// scenario ends in the state the channel specifies, with no thread, descriptor or timer left behind,
// resident memory within bounds, and the user's settings, history and favourites as they were on disk.

#include "ChannelWaits.h"
#include "FakeBoard.h"
#include "PlaceholderPage.h"
#include "ProcessResources.h"
#include "TestUtil.h"

#include "app/channel/NsdManager.h"
#include "app/channel/SocketManager.h"
#include "app/core/BoardValues.h"
#include "app/core/CaptureSettings.h"
#include "app/core/HomeManger.h"
#include "app/core/SettingsKeys.h"
#include "app/channel/BoardList.h"
#include "app/discovery/DiscoveryViewController.h"
#include "app/shell/ApplicationWiring.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/network/ScriptedBonjourBrowser.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QRegularExpression>
#include <QTest>
#include <QThreadPool>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

namespace lc {
namespace {

using namespace std::chrono_literals;
using test::FakeBoard;
using test::ProcessResources;

const QString kLoopback = QStringLiteral("127.0.0.1");
const QString kConnected = QString::fromLatin1(SocketManager::kSocketConnected);
const QString kConnectFailed = QString::fromLatin1(SocketManager::kSocketConnectFailed);
const QString kHeartbeatFailed = QString::fromLatin1(SocketManager::kHeartbeatFailed);
const QString kCloseCastView = QString::fromLatin1(SocketManager::kCloseCastView);
const QString kPassedOn = QStringLiteral("ReceiveSocketMessage");
// What a board may cost this process beyond what it held before: the channel keeps at most one line of
// 512 KiB and a bounded backlog; the fake board keeps about a megabyte ahead of the socket.
constexpr qint64 kResidentAllowance = 96ll * 1024 * 1024;
constexpr qint64 kFloodBytes = 100ll * 1024 * 1024;
constexpr qint64 kEndlessLineBytes = 50ll * 1024 * 1024;

QByteArray compact(const QJsonObject& message)
{
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

// A row's name as a test name: letters and digits only.
std::string testName(const char* name)
{
    QString text = QString::fromLatin1(name);
    text.replace(QLatin1Char('^'), QStringLiteral("pow"));
    text.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
    return text.toStdString();
}

// Whole repeats of `unit` only, so that what follows the flood starts a line of its own.
qint64 wholeRepeats(const QByteArray& unit, qint64 bytes)
{
    return bytes / unit.size() * unit.size();
}

class FaultScenarioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings on disk, in this program's private folders, as the user left them.
        UserDefaults::resetShared(false);
        HomeManger::resetShared();
        UserDefaults& storage = HomeManger::shared().storage();
        storage.set(QString::fromLatin1(settings::kConnectHistoryArray), QJsonArray{"A1234567B", "M2235876L"});
        storage.set(QString::fromLatin1(settings::kFavoriteListArray), QJsonArray{"board-1", "board-2"});
        storage.set(QString::fromLatin1(settings::kDeviceName), QStringLiteral("Meeting room laptop"));
        storage.set(QString::fromLatin1(settings::kIsFirstCheckEulaVersion), QString::fromLatin1(HomeManger::EULADocumentVersion));
        storage.set(QString::fromLatin1(settings::kIsDiscoveryTutorial), true);
        storage.set(QString::fromLatin1(settings::kAllowBundleIDs), QJsonArray{"firefox.desktop"});
        userData = savedSettings();
        ASSERT_EQ(userData.size(), 6);

        wireApplication();
        session().advance(ConnectionEvent::autoReconnectEnded);
        token = NotificationCenter::defaultCenter().addObserver(this, {}, [this](const Notification& notification) {
            ++posted[notification.name];
            if (notification.name == kPassedOn
                && notification.userInfo.value(QStringLiteral("type")).toString() == QLatin1String("endOfTest"))
                ++endMarks;
        });
        ASSERT_TRUE(board->listen());

        // One whole session first: the network thread, the write queue and the sockets' first use exist
        // from then on, so what is counted afterwards belongs to the scenario.
        connectAndAdmit();
        session().leaveBoard();
        ASSERT_TRUE(board->waitForNoClient());
        ASSERT_TRUE(test::waitUntil([&] { return !session().client(); }));
        posted.clear();
        before = ProcessResources::now();
        timersBefore = clock.clock.pendingTimers();
    }

    void TearDown() override
    {
        window.reset();
        NotificationCenter::defaultCenter().removeObserver(token);
        session().leaveBoard();
        session().advance(ConnectionEvent::autoReconnectEnded);
        HomeManger::resetShared();
        UserDefaults::resetShared();
    }

    static SocketManager& session() { return SocketManager::shared(); }

    QJsonObject savedSettings() const
    {
        QFile file(UserDefaults::defaultDirectory() + QStringLiteral("/Lumacaster2.json"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    void connectOnly()
    {
        session().advance(ConnectionEvent::attemptWanted);
        session().connectTo(kLoopback, board->port(), QStringLiteral("Board Sim"));
        ASSERT_TRUE(test::waitForOpenConnection());
        ASSERT_TRUE(board->waitForClient());
        connectedAt = clock.clock.now();
        hiBefore = board->count(QStringLiteral("hi"));
    }

    // The first "hi" leaves 4 s after connecting; the board acks it, asks nothing and admits on "clientInfo".
    void connectAndAdmit()
    {
        connectOnly();
        advanceSeconds(4);
        ASSERT_TRUE(test::waitUntil([&] { return session().connectionStep() == ConnectionStep::connected; }));
        session().advance(ConnectionEvent::attemptSettled);
    }

    // Moves the clock a second at a time; after each second the "hi" that fell due reaches the board and
    // its answer comes back before time moves on. Once the board has dropped the connection, the channel
    // has read to its end before time moves on: what it does next depends on having seen the board go.
    void advanceSeconds(int seconds)
    {
        for (int second = 0; second < seconds; ++second) {
            if (!board->hasClient())
                test::waitUntil([&] { return !session().client() || session().hasReadToEnd(); }, 20000);
            const int dueBefore = static_cast<int>((clock.clock.now() - connectedAt) / 4s);
            clock.clock.advance(1s);
            const int due = static_cast<int>((clock.clock.now() - connectedAt) / 4s);
            // Both waits end early when the connection goes.
            const auto gone = [&] { return !session().client() || !board->hasClient(); };
            // A "hi" written to a board that has gone fails on the write queue; the session hears of it
            // before time moves on, as it would in the seconds before the next timer.
            if (due > dueBefore && session().client() && !board->hasClient())
                test::waitUntil([&] {
                    return !session().client() || session().connectionStep() == ConnectionStep::disconnected;
                }, 20000);
            if (!gone() && due > 0
                && test::waitUntil([&] { return board->count(QStringLiteral("hi")) >= hiBefore + due || gone(); }, 20000)
                && board->script().answerHi && board->script().ackDelay.count() == 0)
                test::waitUntil([&] { return session().isSocketConnected() || gone(); }, 20000);
            test::pump(5);
        }
    }

    // The board's lines up to a mark have all been handled: the mark itself reached the windows.
    void sendEndMark()
    {
        const int marks = endMarks;
        board->sendJson({{"type", "endOfTest"}});
        ASSERT_TRUE(test::waitUntil([&] { return endMarks > marks; }, 120000));
    }

    // Waits until the board's flood is written and read, keeping the highest resident memory seen.
    void waitForFlood()
    {
        ASSERT_TRUE(test::waitUntil([&] {
            peakResident = std::max(peakResident, ProcessResources::now().residentBytes);
            return !board->isFlooding();
        }, 240000));
    }

    // The window gives the board up; everything the session held goes.
    void expectNothingLeftBehind()
    {
        session().leaveBoard();
        EXPECT_EQ(session().connectionStep(), ConnectionStep::disconnected);
        EXPECT_EQ(session().client(), nullptr);
        // Finished background work: the thread pool's idle workers end once nothing is pending.
        QThreadPool::globalInstance()->waitForDone();
        EXPECT_TRUE(test::waitUntil([&] {
            const ProcessResources now = ProcessResources::now();
            return now.threads <= before.threads && now.descriptors <= before.descriptors;
        })) << "threads " << ProcessResources::now().threads << " (" << before.threads << " before), descriptors "
            << ProcessResources::now().descriptors << " (" << before.descriptors << " before): "
            << ProcessResources::describe().toStdString();
        // A timer pending before the scenario may have run since; none may have been added.
        EXPECT_LE(clock.clock.pendingTimers(), timersBefore);
        peakResident = std::max(peakResident, ProcessResources::now().residentBytes);
        EXPECT_LT(peakResident - before.residentBytes, kResidentAllowance)
            << "resident memory grew by " << (peakResident - before.residentBytes) / (1024 * 1024) << " MiB";
        expectUserDataKept();
    }

    void expectUserDataKept()
    {
        // What the next start of the program reads.
        const QJsonObject now = savedSettings();
        for (auto it = userData.begin(); it != userData.end(); ++it)
            EXPECT_EQ(now.value(it.key()), it.value()) << it.key().toStdString();
        UserDefaults::resetShared(false);
        HomeManger::resetShared();
        EXPECT_EQ(HomeManger::shared().connectHistoryArray(), (QStringList{"A1234567B", "M2235876L"}));
        EXPECT_EQ(HomeManger::shared().favoriteListArray(), (QStringList{"board-1", "board-2"}));
    }

    int count(const QString& name) const { return posted.value(name); }

    test::ManualClockScope clock;
    std::unique_ptr<FakeBoard> board = std::make_unique<FakeBoard>(QHostAddress(QHostAddress::LocalHost));
    QJsonObject userData;
    NotificationCenter::Token token = 0;
    QHash<QString, int> posted;
    int endMarks = 0;
    ProcessResources before;
    qint64 peakResident = 0;
    int timersBefore = 0;
    Duration connectedAt{0};
    int hiBefore = 0;
    std::unique_ptr<QMainWindow> window;
};

// A board that goes away, or stops answering, at some point: the channel finds out by its own watches
// and reports it once, with the notification that belongs to the step it was in.
struct LostBoard {
    const char* name;
    // Where the session is when the board goes: 0 before the first ack, 1 after "clientInfo" (the board
    // does not answer it), 2 admitted.
    int phase;
    std::function<void(FakeBoard&)> fault;
    QString reported;
};

// Rows print as their names (test names and failure messages).
void PrintTo(const LostBoard& row, std::ostream* out) { *out << row.name; }

class LostBoardTest : public FaultScenarioTest, public ::testing::WithParamInterface<LostBoard> {};

TEST_P(LostBoardTest, EndsDisconnectedWithOneReport)
{
    const LostBoard& row = GetParam();
    if (row.phase == 0) {
        board->script().answerHi = false;
        connectOnly();
        row.fault(*board);
    } else if (row.phase == 1) {
        board->script().answerClientInfo = false;
        FakeBoard* peer = board.get();
        board->script().onLine = [peer, fault = row.fault](const QString& line) {
            if (line.contains(QLatin1String("\"clientInfo\"")))
                fault(*peer);
        };
        connectOnly();
        // The first "hi" is acked; the fault strikes when "clientInfo" arrives, before time moves on.
        advanceSeconds(4);
        ASSERT_TRUE(test::waitUntil([&] { return !board->messages(QStringLiteral("clientInfo")).empty(); }));
    } else {
        connectAndAdmit();
        row.fault(*board);
    }
    for (int second = 0; second < 40 && count(kConnectFailed) + count(kHeartbeatFailed) == 0; ++second)
        advanceSeconds(1);

    EXPECT_EQ(count(row.reported), 1) << row.name;
    EXPECT_EQ(count(kConnectFailed) + count(kHeartbeatFailed), 1) << row.name;
    EXPECT_EQ(count(kCloseCastView), 1) << row.name;
    EXPECT_EQ(count(kConnected), row.phase == 2 ? 1 : 0) << row.name;
    EXPECT_EQ(session().connectionStep(), ConnectionStep::disconnected) << row.name;
    // Nothing more happens however long one waits.
    advanceSeconds(30);
    EXPECT_EQ(count(kConnectFailed) + count(kHeartbeatFailed), 1) << row.name;
    expectNothingLeftBehind();
}

void closes(FakeBoard& board) { board.closeClient(); }
void resets(FakeBoard& board) { board.abortClient(); }
void vanishes(FakeBoard& board)
{
    board.abortClient();
    board.stopListening();
}
void staysSilent(FakeBoard&) {}
void stopsAcking(FakeBoard& board) { board.script().answerHi = false; }

INSTANTIATE_TEST_SUITE_P(
    Faults, LostBoardTest,
    // A closed connection fails the next "hi" (4 s after connecting), which loses the board at once; a
    // board that stays connected but silent runs out the handshake watch (8 s) instead.
    ::testing::Values(LostBoard{"closes before its first ack", 0, closes, kHeartbeatFailed},
                      LostBoard{"goes silent before its first ack", 0, staysSilent, kConnectFailed},
                      LostBoard{"closes in the middle of the handshake", 1, closes, kHeartbeatFailed},
                      LostBoard{"goes silent in the middle of the handshake", 1, staysSilent, kConnectFailed},
                      LostBoard{"resets in the middle of the handshake", 1, resets, kHeartbeatFailed},
                      LostBoard{"vanishes in the middle of the handshake", 1, vanishes, kHeartbeatFailed},
                      LostBoard{"closes in the middle of the session", 2, closes, kHeartbeatFailed},
                      LostBoard{"vanishes in the middle of the session", 2, vanishes, kHeartbeatFailed},
                      LostBoard{"stops acking in the middle of the session", 2, stopsAcking, kHeartbeatFailed}),
    [](const ::testing::TestParamInfo<LostBoard>& info) { return testName(info.param.name); });

TEST_F(FaultScenarioTest, BoardRestartedOnTheSameAddressIsReconnectedByTheDiscoveryPage)
{
    // Bonjour and the beacon stay on this test: a scripted browser, and beacons to a socket of its own.
    NsdManager::shared().setBrowser(std::make_unique<ScriptedBonjourBrowser>());
    QUdpSocket beaconSink;
    ASSERT_TRUE(beaconSink.bind(QHostAddress::LocalHost, 0));
    const quint16 port = board->port();
    auto& environment = DiscoveryViewController::environment();
    const auto saved = environment;
    environment.controlPort = port;
    environment.beacon = BoardList::BeaconSettings{QHostAddress(QHostAddress::LocalHost), 0, beaconSink.localPort()};
    // Admission lands on a stand-in for the home window (the shell wires the real one).
    environment.makeHomePage = [] { return static_cast<QWidget*>(new test::PlaceholderPage); };
    // The audio devices' installation runs on a worker thread of its own, which no scenario counts.
    environment.installAudioDrivers = [] {};
    // The discovery page once, so that the threads and descriptors the program keeps for its whole life
    // once a window has used them (the display connection, proxy lookups) are there before counting.
    window = std::make_unique<QMainWindow>();
    window->setCentralWidget(new DiscoveryViewController);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    test::pump(200);
    window.reset();
    test::pump(50);
    before = ProcessResources::now();

    connectAndAdmit();
    // The board's process ends (its connections reset, its port is free) and starts again on the same
    // address and port; the channel never reconnects by itself.
    board.reset();
    board = std::make_unique<FakeBoard>(QHostAddress(QHostAddress::LocalHost), port);
    ASSERT_TRUE(board->listen());
    for (int second = 0; second < 30 && count(kHeartbeatFailed) == 0; ++second)
        advanceSeconds(1);
    ASSERT_EQ(count(kHeartbeatFailed), 1);
    EXPECT_EQ(session().connectionStep(), ConnectionStep::disconnected);
    EXPECT_EQ(board->connectionsAccepted(), 0);

    // What the application does with a lost board: reconnect on its own from the discovery page.
    session().advance(ConnectionEvent::autoReconnectBegan);
    HomeManger::shared().lastIP = kLoopback;
    window = std::make_unique<QMainWindow>();
    window->setCentralWidget(new DiscoveryViewController);
    window->show();
    // The client's own view of the connection: its first "hi" is timed from when it saw the socket
    // connect, which can come after the board has accepted.
    ASSERT_TRUE(test::waitForOpenConnection(20000));
    ASSERT_TRUE(board->waitForClient());
    connectedAt = clock.clock.now();
    hiBefore = 0;
    advanceSeconds(4);
    ASSERT_TRUE(test::waitUntil([&] { return session().connectionStep() == ConnectionStep::connected; }));
    EXPECT_TRUE(test::waitUntil([&] { return qobject_cast<test::PlaceholderPage*>(window->centralWidget()) != nullptr; }));
    EXPECT_EQ(board->connectionsAccepted(), 1);
    // The mark stays until the next cast request tells the board about the reconnection.
    EXPECT_TRUE(session().isAutoReconnect());
    window.reset();
    environment = saved;
    NsdManager::resetShared();
    session().advance(ConnectionEvent::autoReconnectEnded);
    expectNothingLeftBehind();
}

struct SecondHostInfo {
    const char* name;
    QJsonObject message;
    ConnectionStep step;
    int connectedAgain;
};

// Rows print as their names (test names and failure messages).
void PrintTo(const SecondHostInfo& row, std::ostream* out) { *out << row.name; }

class SecondHostInfoTest : public FaultScenarioTest, public ::testing::WithParamInterface<SecondHostInfo> {};

TEST_P(SecondHostInfoTest, IsHandledLikeTheFirst)
{
    const SecondHostInfo& row = GetParam();
    connectAndAdmit();
    const int admitted = count(kConnected);
    board->sendJson(row.message);
    sendEndMark();
    EXPECT_EQ(session().connectionStep(), row.step) << row.name;
    EXPECT_EQ(count(kConnected) - admitted, row.connectedAgain) << row.name;
    if (row.step == ConnectionStep::connected) {
        if (row.message.contains(QStringLiteral("ifpName"))) {
            EXPECT_EQ(HomeManger::shared().hostName, row.message.value("ifpName").toString()) << row.name;
        }
        // The session goes on: the next heartbeat check passes.
        advanceSeconds(24);
        EXPECT_EQ(session().connectionStep(), ConnectionStep::connected) << row.name;
    }
    expectNothingLeftBehind();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SecondHostInfoTest,
    ::testing::Values(
        SecondHostInfo{"renamed", {{"type", "hostInfo"}, {"ifpName", "Renamed"}, {"uid", "u-2"}, {"compatCode", 1}, {"clientIP", "127.0.0.1"}},
                       ConnectionStep::connected, 1},
        SecondHostInfo{"without the client's address", {{"type", "hostInfo"}, {"ifpName", "Renamed"}}, ConnectionStep::connected, 0},
        // Like the first: another generation ends the session (the new-version alert follows).
        SecondHostInfo{"of another protocol generation", {{"type", "hostInfo"}, {"matchCode", 10}, {"clientIP", "127.0.0.1"}},
                       ConnectionStep::disconnected, 0}),
    [](const ::testing::TestParamInfo<SecondHostInfo>& info) { return testName(info.param.name); });

struct Flood {
    const char* name;
    QByteArray unit;
    // What each repeat becomes on this side.
    QString notification;
};

// Rows print as their names (test names and failure messages).
void PrintTo(const Flood& row, std::ostream* out) { *out << row.name; }

class FloodTest : public FaultScenarioTest, public ::testing::WithParamInterface<Flood> {};

TEST_P(FloodTest, HundredMegabytesOfLinesKeepMemoryBoundedAndTheSessionUp)
{
    const Flood& row = GetParam();
    connectAndAdmit();
    board->flood(row.unit, wholeRepeats(row.unit, kFloodBytes));
    waitForFlood();
    sendEndMark();
    if (!row.notification.isEmpty()) {
        EXPECT_EQ(count(row.notification), kFloodBytes / row.unit.size() + 1) << row.name; // and the mark
    }
    // Still the same session: the next checks pass.
    advanceSeconds(24);
    EXPECT_EQ(session().connectionStep(), ConnectionStep::connected) << row.name;
    EXPECT_EQ(count(kHeartbeatFailed), 0) << row.name;
    expectNothingLeftBehind();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FloodTest,
    // Each line costs the channel a hop to the main thread and a log line; the sizes keep the run short
    // while the acks (the smallest line there is) still come by the million.
    ::testing::Values(Flood{"messages for the windows",
                            compact({{"type", "mediaPlaybackTime"}, {"time", 5678}, {"note", QString(1000, QLatin1Char('n'))}}) + '\n',
                            kPassedOn},
                      Flood{"acks", "ack\n", {}},
                      Flood{"lines that are not JSON", QByteArray(64 * 1024 - 1, 'x') + '\n', {}}),
    [](const ::testing::TestParamInfo<Flood>& info) { return testName(info.param.name); });

TEST_F(FaultScenarioTest, BoardFloodingFasterThanTheWindowsKeepsMemoryBoundedAndTheHeartbeatGoing)
{
    connectAndAdmit();
    // A window that takes its time over every message, and a board that writes as fast as the network
    // takes it, from a process of its own: the lines come far faster than the main thread handles them.
    const auto busyWindow = NotificationCenter::defaultCenter().addObserver(this, kPassedOn, [](const Notification&) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    });
    const QByteArray unit =
        compact({{"type", "mediaPlaybackTime"}, {"time", 5678}, {"note", QString(1000, QLatin1Char('n'))}}) + '\n';
    const qint64 total = wholeRepeats(unit, kFloodBytes);
    board->floodAtFullSpeed(unit, total);
    // The heartbeat goes on through the flood: every "hi" that falls due reaches the board and its "ack",
    // queued behind the flood, comes back in time.
    int seconds = 0;
    while (board->isFlooding() && seconds < 600) {
        advanceSeconds(1);
        ++seconds;
        peakResident = std::max(peakResident, ProcessResources::now().residentBytes);
        ASSERT_EQ(count(kHeartbeatFailed), 0) << "after " << seconds << " s of the flood";
    }
    EXPECT_GT(seconds, 4) << "the flood was over before the first heartbeat";
    const int due = static_cast<int>((clock.clock.now() - connectedAt) / 4s);
    EXPECT_EQ(board->count(QStringLiteral("hi")), hiBefore + due);
    waitForFlood();
    sendEndMark();
    NotificationCenter::defaultCenter().removeObserver(busyWindow);
    EXPECT_EQ(count(kPassedOn), total / unit.size() + 1); // and the mark
    // The channel held the board back rather than queue what it could not handle yet.
    EXPECT_GT(session().receivePauses(), 0u);
    advanceSeconds(12);
    EXPECT_EQ(session().connectionStep(), ConnectionStep::connected);
    EXPECT_EQ(count(kHeartbeatFailed), 0);
    expectNothingLeftBehind();
}

TEST_F(FaultScenarioTest, FiftyMegabyteLineWithoutAnEndIsDroppedAndTheSilentBoardIsLost)
{
    connectAndAdmit();
    board->script().answerHi = false;
    board->flood(QByteArray(64 * 1024, 'x'), kEndlessLineBytes);
    waitForFlood();
    ASSERT_TRUE(test::waitUntil([&] {
        peakResident = std::max(peakResident, ProcessResources::now().residentBytes);
        return session().receivedBytes() >= static_cast<quint64>(kEndlessLineBytes);
    }, 240000));
    EXPECT_EQ(session().connectionStep(), ConnectionStep::connected);
    // No line ends, so no ack can come: the heartbeat loses the board.
    for (int second = 0; second < 30 && count(kHeartbeatFailed) == 0; ++second)
        advanceSeconds(1);
    EXPECT_EQ(count(kHeartbeatFailed), 1);
    EXPECT_EQ(session().connectionStep(), ConnectionStep::disconnected);
    expectNothingLeftBehind();
}

TEST_F(FaultScenarioTest, FiftyMegabyteLineEndedLateIsDroppedAndTheSessionGoesOn)
{
    connectAndAdmit();
    board->flood(QByteArray(64 * 1024, 'x'), kEndlessLineBytes);
    waitForFlood();
    board->sendRaw("\n");
    sendEndMark();
    EXPECT_EQ(count(kPassedOn), 1); // the mark only
    advanceSeconds(24);
    EXPECT_EQ(session().connectionStep(), ConnectionStep::connected);
    expectNothingLeftBehind();
}

// Lines the board should never send, in the middle of a session: each is dropped or read as far as it
// makes sense, and nothing of the session or of the stored values goes wrong.
struct OddLine {
    const char* name;
    QByteArray line;
    std::function<void()> expect;
};

// Rows print as their names (test names and failure messages).
void PrintTo(const OddLine& row, std::ostream* out) { *out << row.name; }

class OddLineTest : public FaultScenarioTest, public ::testing::WithParamInterface<OddLine> {};

TEST_P(OddLineTest, LeavesTheSessionAndItsValuesSound)
{
    const OddLine& row = GetParam();
    connectAndAdmit();
    resetCaptureSettings();
    HomeManger::shared().compatCode = 1;
    board->sendRaw(row.line + '\n');
    sendEndMark();
    EXPECT_EQ(session().connectionStep(), ConnectionStep::connected) << row.name;
    row.expect();
    advanceSeconds(24);
    EXPECT_EQ(session().connectionStep(), ConnectionStep::connected) << row.name;
    expectNothingLeftBehind();
}

void nameUnchanged()
{
    EXPECT_EQ(HomeManger::shared().hostName, QStringLiteral("Board Sim"));
}

void captureUnchanged()
{
    EXPECT_EQ(captureScale.load(), kDefaultCaptureScale);
    EXPECT_EQ(captureFPS.load(), kDefaultCaptureFPS);
    EXPECT_EQ(maximumBitrate.load(), kDefaultMaximumBitrate);
    EXPECT_EQ(minimumBitrate.load(), kDefaultMinimumBitrate);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, OddLineTest,
    ::testing::Values(
        OddLine{"invalid UTF-8 in a hostInfo", "{\"type\":\"hostInfo\",\"ifpName\":\"\xff\xfe\",\"clientIP\":\"127.0.0.1\"}", nameUnchanged},
        OddLine{"a lone continuation byte", "\x80{\"type\":\"hostInfo\",\"ifpName\":\"X\"}", nameUnchanged},
        OddLine{"an encoded surrogate", "{\"type\":\"hostInfo\",\"ifpName\":\"\xed\xa0\x80\"}", nameUnchanged},
        // No JSON number: the whole line is not a message, and nothing it says is taken.
        OddLine{"1e400 as the compatibility code", "{\"type\":\"hostInfo\",\"ifpName\":\"Other\",\"compatCode\":1e400}",
                [] {
                    EXPECT_EQ(HomeManger::shared().compatCode, 1);
                    nameUnchanged();
                }},
        OddLine{"2^64 as the compatibility code", "{\"type\":\"hostInfo\",\"ifpName\":\"Board Sim\",\"compatCode\":18446744073709551616}",
                [] { EXPECT_EQ(HomeManger::shared().compatCode, 0); }},
        OddLine{"2^64 as the screen width", "{\"type\":\"host\",\"cmd\":\"resolution\",\"screenWidth\":18446744073709551616,\"screenHeight\":1e400}",
                [] { EXPECT_FALSE(SocketManager::shared().clientScreenWidth.has_value() && !std::isfinite(*SocketManager::shared().clientScreenWidth)); }},
        OddLine{"1e400 as the capture scale", "{\"type\":\"cast\",\"cmd\":\"parameter\",\"resolution\":1e400,\"fps\":30,\"maximumBitrate\":8000000,\"minimumBitrate\":1000000}",
                captureUnchanged},
        OddLine{"1e300 as the capture scale", "{\"type\":\"cast\",\"cmd\":\"parameter\",\"resolution\":1e300,\"fps\":30,\"maximumBitrate\":8000000,\"minimumBitrate\":1000000}",
                captureUnchanged},
        OddLine{"2^64 as the frame rate", "{\"type\":\"cast\",\"cmd\":\"parameter\",\"resolution\":1,\"fps\":18446744073709551616,\"maximumBitrate\":8000000,\"minimumBitrate\":1000000}",
                captureUnchanged},
        OddLine{"no frames per second at all", "{\"type\":\"cast\",\"cmd\":\"parameter\",\"resolution\":1,\"fps\":0,\"maximumBitrate\":8000000,\"minimumBitrate\":1000000}",
                captureUnchanged},
        OddLine{"negative bitrates", "{\"type\":\"cast\",\"cmd\":\"parameter\",\"resolution\":0.5,\"fps\":25,\"maximumBitrate\":-1,\"minimumBitrate\":-8000000}",
                captureUnchanged},
        OddLine{"2^64 as a playlist index", "{\"type\":\"playMedia\",\"mediaType\":\"image\",\"index\":18446744073709551616}",
                [] { EXPECT_EQ(HomeManger::shared().imageListIndex, 0); }}),
    [](const ::testing::TestParamInfo<OddLine>& info) { return testName(info.param.name); });

} // namespace
} // namespace lc
