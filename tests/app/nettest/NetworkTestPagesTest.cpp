#include "AvahiPublisher.h"
#include "NetTestFixture.h"
#include "app/core/BoardRequests.h"
#include "app/nettest/NetworkDownloadTestViewController.h"
#include "app/nettest/NetworkIPTestViewController.h"
#include "app/nettest/NetworkPortTestViewController.h"
#include "app/nettest/NetworkScanViewController.h"
#include "app/nettest/NetworkTestResultViewController.h"
#include "app/ui/AlertSheet.h"
#include "app/ui/BusyIndicator.h"
#include "app/ui/WindowContent.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogFiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextEdit>

#include <functional>
#include <optional>

using namespace lc;
using namespace lc::test;

namespace {

// Calls its function before each event of the objects it filters, their deletion included.
class EventSampler : public QObject {
public:
    explicit EventSampler(std::function<void()> sample) : sample_(std::move(sample)) {}

    bool eventFilter(QObject*, QEvent*) override
    {
        sample_();
        return false;
    }

private:
    std::function<void()> sample_;
};

TEST(NetworkTestRowsTest, PingRowsJudgeLossAndTimeStrictly)
{
    struct Case {
        const char* name;
        bool summary;
        double lost, avg;
        bool lossPasses, timePasses;
        const char* lossText;
        const char* timeText;
    } cases[] = {
        {"limits themselves pass", true, 25.0, 50.0, true, true, "25.0%", "50.0 ms"},
        {"just over", true, 30.0, 50.001, false, false, "30.0%", "50.001 ms"},
        {"all lost", true, 100.0, 0.0, false, true, "100.0%", "0.0 ms"},
        {"no summary fails every row", false, 0.0, 0.0, false, false, "0.0%", "0.0 ms"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        PingResult result;
        result.hasSummary = row.summary;
        result.packetsSent = row.summary ? 20 : 0;
        result.packetsLost = row.lost;
        result.avgTime = row.avg;
        const auto rows = NetworkIPTestViewController::rows(result);
        ASSERT_EQ(rows.size(), 6);
        EXPECT_EQ(rows[0].type, NetworkTestType::line);
        EXPECT_EQ(rows[1], NetworkTestResult::heading("ping："));
        EXPECT_EQ(rows[2].type, row.summary ? NetworkTestType::success : NetworkTestType::fail);
        EXPECT_EQ(rows[4].result, row.lossText);
        EXPECT_EQ(rows[4].type == NetworkTestType::success, row.lossPasses);
        EXPECT_EQ(rows[5].result, row.timeText);
        EXPECT_EQ(rows[5].type == NetworkTestType::success, row.timePasses);
    }
}

TEST(NetworkTestRowsTest, SpeedRowsUseMegabitsOf1048576Bits)
{
    EXPECT_DOUBLE_EQ(NetworkDownloadTestViewController::speedMbps(1048576, 1.0), 8.0);
    EXPECT_DOUBLE_EQ(NetworkDownloadTestViewController::speedMbps(1000, 0.0), 0.0);
    const auto exact = NetworkDownloadTestViewController::rows(true, 30.0);
    EXPECT_EQ(exact[2].type, NetworkTestType::success);
    EXPECT_EQ(exact[2].result, "30.00 Mbps");
    const auto under = NetworkDownloadTestViewController::rows(true, 29.999);
    EXPECT_EQ(under[2].type, NetworkTestType::fail);
    EXPECT_EQ(under[2].result, "30.00 Mbps");
    EXPECT_EQ(NetworkDownloadTestViewController::rows(false, 0.0)[2].type, NetworkTestType::fail);
}

// The pages in a main window of their own, as the application shows them.
class NetworkTestPagesTest : public NetTestFixture {
protected:
    void SetUp() override
    {
        NetTestFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(downloads.isValid());
        NetworkTestManger::environment().downloadFolder = downloads.path();
        window = std::make_unique<QMainWindow>();
        window->setObjectName("MainWindow");
        setMainWindow(window.get());
    }
    void TearDown() override
    {
        setMainWindow(nullptr);
        window.reset();
        pump(50);
        setBoardTransferTimeout(std::chrono::milliseconds(0));
    }

    template <typename Page>
    Page* show()
    {
        auto* page = new Page;
        window->setCentralWidget(page);
        window->show();
        return page;
    }
    template <typename Page>
    Page* waitForPage(int timeoutMs = 10000)
    {
        Page* page = nullptr;
        waitUntil([&] { return (page = qobject_cast<Page*>(window->centralWidget())) != nullptr; }, timeoutMs);
        return page;
    }
    AlertSheet* waitForAlert(int timeoutMs)
    {
        AlertSheet* sheet = nullptr;
        waitUntil([&] { return (sheet = window->findChild<AlertSheet*>()) != nullptr; }, timeoutMs);
        return sheet;
    }
    static QList<NetworkTestResult>& rows() { return NetworkTestManger::shared().resultArray; }

    // Runs the speed page against the board playing `script` until it hands over to the port page: the
    // speed row it added, or nothing (a failure reported) when it never got there.
    std::optional<NetworkTestResult> runDownloadTest(NetworkTestBoard& testBoard, const NetworkTestBoard::Script& script)
    {
        testBoard.setScript(script);
        testBoard.clearServed();
        rows().clear();
        show<NetworkDownloadTestViewController>();
        if (!waitForPage<NetworkPortTestViewController>(20000)) {
            ADD_FAILURE() << "the speed page never went on to the port page";
            return std::nullopt;
        }
        if (rows().size() < 3) {
            ADD_FAILURE() << "the speed page added " << rows().size() << " rows";
            return std::nullopt;
        }
        return rows()[2];
    }
    static QStringList downloadedFiles(const QTemporaryDir& folder)
    {
        return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    }

    QTemporaryDir downloads;
    std::unique_ptr<QMainWindow> window;
};

TEST_F(NetworkTestPagesTest, TheSpeedMatchesWhatTheBoardServed)
{
    NetworkTestBoard& testBoard = startBoard();
    const std::optional<NetworkTestResult> speedRow = runDownloadTest(testBoard, testBoard.script());
    ASSERT_TRUE(speedRow);
    const NetworkTestBoard::Served served = testBoard.served();
    EXPECT_EQ(served.uuidAsked, "test-uuid-1");
    ASSERT_EQ(served.bytes, testBoard.script().fileBytes);
    const double expected = NetworkDownloadTestViewController::speedMbps(served.bytes, served.elapsedMs / 1000.0);
    const double measured = NetworkTestManger::shared().networkTestDownloadSpeed;
    EXPECT_NEAR(measured, expected, expected * 0.1) << speedRow->result.toStdString();
    EXPECT_EQ(speedRow->result, QString::asprintf("%.2f Mbps", measured));
    EXPECT_EQ(speedRow->type, measured >= 30.0 ? NetworkTestType::success : NetworkTestType::fail);
    EXPECT_EQ(QFile(QDir(downloads.path()).filePath("Lumacaster2_test.zip")).size(), served.bytes);
}

TEST_F(NetworkTestPagesTest, AnAnswerThatIsNoSuccessOrNoIdentifierFailsTheDownload)
{
    struct Case {
        const char* name;
        int status;
        bool silentUuid;
    } cases[] = {{"status 404", 404, false}, {"/getuuid never answers", 200, true}};
    NetworkTestBoard& testBoard = startBoard();
    setBoardTransferTimeout(std::chrono::milliseconds(1500));
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto script = testBoard.script();
        script.fileStatus = row.status;
        script.silentUuid = row.silentUuid;
        const std::optional<NetworkTestResult> speedRow = runDownloadTest(testBoard, script);
        ASSERT_TRUE(speedRow);
        EXPECT_EQ(speedRow->type, NetworkTestType::fail);
        EXPECT_EQ(speedRow->result, "0.00 Mbps");
    }
}

constexpr qint64 kTestFileLimit = 1024 * 1024;

// A board chosen for the test cannot fill the memory or the disk: an identifier or a test file larger than
// the program reads fails the test, and no test file is left behind. A test file that says it is too large
// is refused before its body comes; one that does not is refused as it passes the limit.
TEST_F(NetworkTestPagesTest, AnAnswerLargerThanTheProgramReadsFailsAndLeavesNoFile)
{
    enum class Refused { beforeTheFile, atItsHeaders, whileStreaming };
    struct Case {
        const char* name;
        QByteArray uuid;
        bool announceSize;
        qint64 fileBytes;
        Refused refused;
    } cases[] = {
        {"an identifier of 64 KiB", QByteArray(64 * 1024, 'u'), true, kTestFileLimit / 2, Refused::beforeTheFile},
        {"a test file that says it is past the limit", "test-uuid-1", true, 4 * kTestFileLimit, Refused::atItsHeaders},
        {"a test file that only turns out past the limit", "test-uuid-1", false, 4 * kTestFileLimit, Refused::whileStreaming},
    };
    NetworkTestBoard& testBoard = startBoard();
    NetworkTestManger::environment().testFileLimitBytes = kTestFileLimit;
    const auto restoreLimit = qScopeGuard(
        [] { NetworkTestManger::environment().testFileLimitBytes = NetworkTestManger::Environment{}.testFileLimitBytes; });
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto script = testBoard.script();
        script.uuid = row.uuid;
        script.announceSize = row.announceSize;
        script.fileBytes = row.fileBytes;
        // A quarter of a second to reach the limit: a refusal at the headers ends long before that.
        script.bytesPerSecond = 4 * kTestFileLimit;
        const std::optional<NetworkTestResult> speedRow = runDownloadTest(testBoard, script);
        ASSERT_TRUE(speedRow);
        EXPECT_EQ(speedRow->type, NetworkTestType::fail);
        EXPECT_EQ(speedRow->result, "0.00 Mbps");
        EXPECT_TRUE(downloadedFiles(downloads).isEmpty()) << downloadedFiles(downloads).join(' ').toStdString();
        const NetworkTestBoard::Served served = testBoard.served();
        switch (row.refused) {
        case Refused::beforeTheFile:
            EXPECT_TRUE(served.uuidAsked.isEmpty()) << "the board was asked for the file";
            break;
        case Refused::atItsHeaders:
            EXPECT_EQ(served.uuidAsked, "test-uuid-1");
            EXPECT_LT(served.bytes, kTestFileLimit / 2);
            break;
        case Refused::whileStreaming:
            EXPECT_EQ(served.uuidAsked, "test-uuid-1");
            EXPECT_GT(served.bytes, kTestFileLimit);
            break;
        }
    }
}

// The limit is the most that is written: a test file of exactly that size is kept, whether or not the
// board says its size.
TEST_F(NetworkTestPagesTest, ATestFileOfExactlyTheLimitIsKeptAnnouncedOrNot)
{
    NetworkTestBoard& testBoard = startBoard();
    NetworkTestManger::environment().testFileLimitBytes = kTestFileLimit;
    const auto restoreLimit = qScopeGuard(
        [] { NetworkTestManger::environment().testFileLimitBytes = NetworkTestManger::Environment{}.testFileLimitBytes; });
    for (const bool announceSize : {true, false}) {
        SCOPED_TRACE(announceSize ? "size announced" : "size not announced");
        auto script = testBoard.script();
        script.announceSize = announceSize;
        script.fileBytes = kTestFileLimit;
        script.bytesPerSecond = 16 * kTestFileLimit;
        const std::optional<NetworkTestResult> speedRow = runDownloadTest(testBoard, script);
        ASSERT_TRUE(speedRow);
        EXPECT_GT(NetworkTestManger::shared().networkTestDownloadSpeed, 0.0) << speedRow->result.toStdString();
        EXPECT_NE(speedRow->result, "0.00 Mbps");
        EXPECT_EQ(testBoard.served().bytes, kTestFileLimit);
        EXPECT_EQ(QFile(QDir(downloads.path()).filePath("Lumacaster2_test.zip")).size(), kTestFileLimit);
    }
}

TEST_F(NetworkTestPagesTest, PortRowsFollowTheBoardAndTheLastProbeEndsAtTheResultPage)
{
    auto& environment = NetworkTestManger::environment();
    environment.firstProbePort = 65435;
    environment.lastProbePort = 65438;
    NetworkTestBoard::Script script;
    script.probePorts = {65435, 65437};
    script.tcpPorts.remove(4501);
    NetworkTestBoard& testBoard = startBoard(script);
    const bool airplayPublished = AvahiPublisher::available() && testBoard.publishAirplay();

    QPointer<NetworkPortTestViewController> page = show<NetworkPortTestViewController>();
    // The percentage reaches 100 only with the last probe.
    QList<int> percents;
    const auto sample = [&] {
        if (page && (percents.isEmpty() || percents.last() != page->percent()))
            percents << page->percent();
    };
    // The last probe, the switch to the result page and the page's deletion can all fall in one
    // turn of the wait below: the page's own events, its deletion last, are sampled as well.
    EventSampler pageEvents(sample);
    page->installEventFilter(&pageEvents);
    ASSERT_TRUE(waitUntil([&] {
        sample();
        return qobject_cast<NetworkTestResultViewController*>(window->centralWidget()) != nullptr;
    }, 40000));
    EXPECT_EQ(percents.last(), 100);
    EXPECT_EQ(std::count(percents.begin(), percents.end(), 100), 1);

    QStringList lines;
    for (const NetworkTestResult& row : rows())
        lines << row.logLine();
    const QStringList expected = {
        QString(45, '-'), "Ports",
        "[Basic communication port]", "[UDP Listener] 20002 : OK", "[NSD Service] 8888 : OK", "[HTTP] 8080 : OK",
        "[Airplay]", airplayPublished ? "[Airplay mDNS] 5353 : OK" : "[Airplay mDNS] 5353 : Fail",
        "[Airplay Http] 4500 : OK", "[Airplay Handshake] 4501 : Fail",
        "[Chromecast]", "[Chromecast] 8008 : OK", "[Chromecast] 8009 : OK",
        "[Casting & synchronize back]", "[TCP Video] 6788 : OK", "[TCP Audio] 6789 : OK",
        "[WebRTC] 65435 : OK", "[WebRTC] 65436 : Fail", "[WebRTC] 65437 : OK", "[WebRTC] 65438 : Fail",
    };
    EXPECT_EQ(lines, expected);
    // Each probe went out once, as "syn" with its own port, from that same port.
    QStringList probes;
    for (const auto& datagram : testBoard.datagrams())
        if (datagram.receivedOn != 20002)
            probes << QStringLiteral("%1 %2 %3 %4").arg(datagram.action).arg(datagram.port).arg(datagram.receivedOn).arg(datagram.fromPort);
    EXPECT_EQ(probes, (QStringList{"syn 65435 65435 65435", "syn 65436 65436 65436", "syn 65437 65437 65437",
                                   "syn 65438 65438 65438"}));
    // The result page tells the board to leave test mode.
    EXPECT_TRUE(waitUntil([&] { return testBoard.testModeActions().contains("stop"); }));
}

TEST_F(NetworkTestPagesTest, AnAckForAnotherPortOrNoHiAnswerFails)
{
    auto& environment = NetworkTestManger::environment();
    environment.firstProbePort = 65440;
    environment.lastProbePort = 65440;
    NetworkTestBoard::Script script;
    script.probePorts = {65440};
    script.ackPortOffset = 1;
    script.answerHi = false;
    startBoard(script);
    show<NetworkPortTestViewController>();
    ASSERT_TRUE(waitForPage<NetworkTestResultViewController>(40000));
    QStringList lines;
    for (const NetworkTestResult& row : rows())
        lines << row.logLine();
    EXPECT_TRUE(lines.contains("[NSD Service] 8888 : Fail"));
    EXPECT_TRUE(lines.contains("[WebRTC] 65440 : Fail"));
}

TEST_F(NetworkTestPagesTest, StoppingMidTestAddsNoRowAndSendsStop)
{
    NetworkTestBoard& testBoard = startBoard();
    auto* page = show<NetworkPortTestViewController>();
    // During the broadcast check or just after it.
    ASSERT_TRUE(waitUntil([&] { return page->finishedPort() >= 1; }, 10000));
    page->networkPortTestView()->stopButton()->click();
    ASSERT_TRUE(waitForPage<NetworkScanViewController>());
    const auto count = rows().size();
    pump(6000);
    EXPECT_EQ(rows().size(), count);
    EXPECT_TRUE(testBoard.testModeActions().contains("stop"));
}

TEST_F(NetworkTestPagesTest, StartAsksTheBoardIntoTestModeAndReadyLeadsToThePing)
{
    NetworkTestManger::environment().pingCount = 2;
    NetworkTestBoard& testBoard = startBoard();
    auto* page = show<NetworkScanViewController>();
    ASSERT_TRUE(waitUntil([&] { return testBoard.discoveryWords() > 0; }));
    page->networkScanView()->ipText()->setText(NetworkTestBoard::kAddress);
    page->networkScanView()->startButton()->click();
    ASSERT_TRUE(waitForPage<NetworkIPTestViewController>(5000));
    EXPECT_EQ(testBoard.testModeActions(), (QStringList{"stop", "start"}));
    for (const auto& datagram : testBoard.datagrams())
        EXPECT_EQ(datagram.fromPort, 20002);
    // The ping goes on to the speed page with its six rows.
    ASSERT_TRUE(waitForPage<NetworkDownloadTestViewController>(20000));
    ASSERT_GE(rows().size(), 6);
    EXPECT_EQ(rows()[2].result, "2");
    EXPECT_EQ(rows()[3].result, "2");
}

TEST_F(NetworkTestPagesTest, ABusyOrSilentBoardGivesItsAlertAndTheScanGoesOn)
{
    NetworkTestBoard::Script script;
    script.startAnswer = "inuse";
    NetworkTestBoard& testBoard = startBoard(script);
    auto* page = show<NetworkScanViewController>();
    page->networkScanView()->ipText()->setText(NetworkTestBoard::kAddress);
    QPushButton* start = page->networkScanView()->startButton();
    start->click();
    // Start spins, greyed, for the whole wait for the board's answer, and stops with it.
    EXPECT_TRUE(page->isWaiting());
    EXPECT_TRUE(isBusy(start));
    EXPECT_FALSE(start->isEnabled());
    AlertSheet* busy = waitForAlert(5000);
    ASSERT_TRUE(busy);
    EXPECT_FALSE(isBusy(start));
    EXPECT_TRUE(start->isEnabled());
    EXPECT_TRUE(busy->descriptionText()->toPlainText().contains("already running"));
    EXPECT_TRUE(page->isScanning());
    busy->close();
    pump(100);

    script.startAnswer.clear();
    script.startReplyPayload = "not a reply";
    testBoard.setScript(script);
    start->click();
    // Still spinning after the time the button used to stay grey without a word.
    ASSERT_TRUE(waitUntil([&] { return testBoard.testModeActions().size() >= 4; }, 5000));
    EXPECT_TRUE(page->isWaiting());
    EXPECT_TRUE(isBusy(start));
    AlertSheet* silent = waitForAlert(9000);
    ASSERT_TRUE(silent);
    EXPECT_FALSE(isBusy(start));
    EXPECT_TRUE(silent->descriptionText()->toPlainText().contains("timed out"));
    EXPECT_TRUE(page->isScanning());
    EXPECT_TRUE(page->networkScanView()->startButton()->isEnabled());
}

TEST_F(NetworkTestPagesTest, RetryOnTheResultPage)
{
    NetworkTestManger::environment().pingCount = 1;
    NetworkTestBoard::Script script;
    script.startReplyPayload = "garbage first";
    NetworkTestBoard& testBoard = startBoard(script);
    rows() = {NetworkTestResult::separator(), NetworkTestResult::heading("ping："),
              NetworkTestResult::outcome("Sent", true, "20"), NetworkTestResult::outcome("Lost", false)};
    auto* page = show<NetworkTestResultViewController>();
    ASSERT_TRUE(waitUntil([&] { return testBoard.testModeActions() == QStringList{"stop"}; }));
    EXPECT_EQ(page->networkTestResultView()->deviceListTableView()->rowCount(), 4);
    EXPECT_EQ(page->networkTestResultView()->deviceListTableView()->cell(3)->resultText()->text(), "Fail");

    // A reply that is no answer is the only one the client reads: the time-out follows.
    QPushButton* retry = page->networkTestResultView()->retryButton();
    retry->click();
    EXPECT_FALSE(retry->isEnabled());
    AlertSheet* timeout = waitForAlert(8000);
    ASSERT_TRUE(timeout);
    EXPECT_TRUE(timeout->descriptionText()->toPlainText().contains("timed out"));
    EXPECT_TRUE(retry->isEnabled());
    timeout->close();
    pump(100);

    script.startReplyPayload.clear();
    testBoard.setScript(script);
    retry->click();
    ASSERT_TRUE(waitForPage<NetworkIPTestViewController>(4000));
}

// The result dump is what a user sends for support: all of it lands in the day's log file, however many
// rows the run gave, under the limits the program logs with.
TEST_F(NetworkTestPagesTest, TheResultPageWritesEveryRowToTheLog)
{
    QTemporaryDir logs;
    LogFiles::setup(logs.path().toStdString(), LogLimits{});
    rows().clear();
    for (int port = 0; port < 126; ++port)
        rows() << NetworkTestResult::outcome(QStringLiteral("port %1").arg(10000 + port), port % 7 != 0);
    { const NetworkTestResultViewController page; }
    Log::flush();
    const QStringList files = QDir(logs.path()).entryList({"Lumacaster2_*.log"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile file(QDir(logs.path()).filePath(files.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    for (int port = 0; port < 126; ++port)
        EXPECT_TRUE(text.contains(QStringLiteral("port %1 : %2").arg(10000 + port).arg(port % 7 != 0 ? "OK" : "Fail")))
            << port;
    EXPECT_FALSE(text.contains(QStringLiteral("folded"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("------------ Network Test Result ------------")));
    EXPECT_EQ(text.count(QString(45, QLatin1Char('-'))), 1) << "the closing line";
    Log::setupConsoleOnly();
}

TEST_F(NetworkTestPagesTest, BackFromTheResultPageSendsNothing)
{
    NetworkTestBoard& testBoard = startBoard();
    auto* page = show<NetworkTestResultViewController>();
    ASSERT_TRUE(waitUntil([&] { return testBoard.testModeActions().size() == 1; }));
    page->networkTestBackButton()->click();
    ASSERT_TRUE(waitForPage<NetworkScanViewController>());
    pump(300);
    EXPECT_EQ(testBoard.testModeActions(), QStringList{"stop"});
}

} // namespace
