#include "app/core/BoardRequests.h"
#include "app/core/BoardValues.h"
#include "app/core/HomeManger.h"
#include "app/core/ImageHelpers.h"
#include "app/core/SettingsKeys.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/SleepInhibitor.h"

#include "FileModes.h"
#include "LoopbackHttpServer.h"
#include "SharedFileServer.h"
#include "TestUtil.h"

#include <QBuffer>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace lc;
using namespace std::chrono_literals;

namespace {

struct StoreServices : ::testing::Test {
    CountingSleepInhibitor sleep;
    QStringList posted;
    StoreServices()
    {
        UserDefaults::resetShared(true);
        HomeManger::resetShared();
        SleepInhibitor::setShared(&sleep);
        NotificationCenter::defaultCenter().addObserver(this, QString(), [this](const Notification& n) {
            posted << n.name;
        });
    }
    ~StoreServices() override
    {
        NotificationCenter::defaultCenter().removeObserver(this);
        SleepInhibitor::setShared(nullptr);
        HomeManger::resetShared();
    }
};

QStringList downloads()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
        .entryList({"IFP_*.png"}, QDir::Files);
}

} // namespace

TEST_F(StoreServices, OneSleepAssertionAtMostAndReleaseOnlyWhenHeld)
{
    HomeManger& store = HomeManger::shared();
    store.allowSleep();
    EXPECT_EQ(sleep.released, 0);
    store.preventSleep("Lumacaster2");
    store.preventSleep("Lumacaster2");
    EXPECT_EQ(sleep.created, 1);
    EXPECT_EQ(sleep.lastReason, "Lumacaster2");
    store.allowSleep();
    store.allowSleep();
    EXPECT_EQ(sleep.released, 1);
    EXPECT_FALSE(store.isBlockingSleep);

    sleep.createResult = SleepInhibitor::kFailure; // a failure is kept: no second attempt until released
    store.preventSleep("Lumacaster2");
    store.preventSleep("Lumacaster2");
    EXPECT_EQ(sleep.created, 2);
    EXPECT_EQ(store.isBlockingSleep, SleepInhibitor::kFailure);
    store.allowSleep();
    EXPECT_EQ(sleep.released, 1);
}

TEST_F(StoreServices, ResetHostStateRestoresDefaultsAndEndsAPendingScreenshot)
{
    HomeManger& store = HomeManger::shared();
    store.isHost = true;
    store.orvi = false;
    store.isTouchEnable = true;
    store.needWaitReady = true;
    store.activeFeature = FeatureCategory::screen;
    posted.clear();
    store.resetHostState();
    EXPECT_FALSE(store.isHost);
    EXPECT_TRUE(store.orvi);
    EXPECT_FALSE(store.isTouchEnable);
    EXPECT_EQ(store.activeFeature, FeatureCategory::none);
    EXPECT_FALSE(posted.contains(HomeManger::kScreenshotSavedNotification));
    EXPECT_EQ(posted.size(), 2); // one feature-button notification per wait flag

    const qint64 callback = screenshotCallbackId;
    store.isSavingScreenshot = true;
    posted.clear();
    store.resetHostState();
    EXPECT_EQ(screenshotCallbackId, callback + 1);
    EXPECT_FALSE(store.isSavingScreenshot);
    EXPECT_TRUE(posted.contains(HomeManger::kScreenshotSavedNotification));
}

TEST_F(StoreServices, ScreenshotIsSavedToDownloadsAndNeverOverwrites)
{
    // The board of the session, simulated on this computer.
    HomeManger::shared().hostIP = QStringLiteral("127.0.0.1");
    QImage shot(64, 48, QImage::Format_RGB32);
    shot.fill(Qt::darkCyan);
    QByteArray png;
    {
        QTemporaryDir dir;
        ASSERT_TRUE(pngWrite(shot, dir.filePath("a.png"), WriteOption::Atomic));
        QFile file(dir.filePath("a.png"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        png = file.readAll();
    }
    // A loopback server answers one GET with the picture.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, png] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                          QByteArray::number(png.size()) + "\r\nConnection: close\r\n\r\n" + png);
            socket->disconnectFromHost();
        });
    });
    const QStringList before = downloads();
    HomeManger& store = HomeManger::shared();
    store.isSavingScreenshot = true;
    store.downloadScreenshot(QString("http://127.0.0.1:%1/shot.png").arg(server.serverPort()));
    ASSERT_TRUE(test::waitUntil([&] { return posted.contains(HomeManger::kScreenshotSavedNotification); }));
    const QStringList after = downloads();
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_FALSE(store.isSavingScreenshot);

    // An answer after the request was given up is dropped.
    posted.clear();
    store.downloadScreenshot(QString("http://127.0.0.1:%1/shot.png").arg(server.serverPort()));
    test::pump(300);
    EXPECT_EQ(downloads().size(), after.size());
    EXPECT_FALSE(posted.contains(HomeManger::kScreenshotSavedNotification));

    // A body that is no picture ends as a failed save.
    store.isSavingScreenshot = true;
    store.saveScreenshot("not a picture");
    EXPECT_FALSE(store.isSavingScreenshot);
    EXPECT_TRUE(posted.contains(HomeManger::kScreenshotSavedNotification));
    EXPECT_EQ(downloads().size(), after.size());
}

TEST_F(StoreServices, ScreenshotsComeOnlyOverHttpAndNeverWaitForever)
{
    HomeManger& store = HomeManger::shared();
    store.hostIP = QStringLiteral("127.0.0.1");
    const QStringList before = downloads();
    QTemporaryDir dir;
    QImage shot(8, 8, QImage::Format_RGB32);
    shot.fill(Qt::red);
    ASSERT_TRUE(pngWrite(shot, dir.filePath("local.png"), WriteOption::Atomic));
    // A board naming a local file or another scheme gets a failed save, never a copy of the file. A board
    // naming a host gets the same, with no name looked up: "localhost" would reach the picture below.
    QByteArray png;
    {
        QFile file(dir.filePath("local.png"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        png = file.readAll();
    }
    test::LoopbackHttpServer serving(png, "image/png");
    ASSERT_TRUE(serving.listen());
    for (const QString& url : {QUrl::fromLocalFile(dir.filePath("local.png")).toString(),
                               QStringLiteral("ftp://127.0.0.1/x.png"), QStringLiteral("not a url"),
                               QStringLiteral("http://localhost:%1/shot.png").arg(serving.port()),
                               QStringLiteral("http://board.invalid/shot.png"), QStringLiteral("https://b/1.jpg")}) {
        SCOPED_TRACE(url.toStdString());
        posted.clear();
        store.isSavingScreenshot = true;
        store.downloadScreenshot(url);
        ASSERT_TRUE(test::waitUntil([&] { return posted.contains(HomeManger::kScreenshotSavedNotification); }));
        EXPECT_FALSE(store.isSavingScreenshot);
        EXPECT_EQ(downloads(), before);
    }
    EXPECT_EQ(serving.requests(), 0);
    // An IP address, the form the board gives its own in, passes.
    for (const QString& url : {QStringLiteral("http://127.0.0.1:%1/shot.png").arg(serving.port()),
                               QStringLiteral("http://[::ffff:127.0.0.1]:%1/shot.png").arg(serving.port())}) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_TRUE(boardResourceUrl(url, BoardHosts::connectedBoard()));
    }
    EXPECT_TRUE(webResourceUrl(QStringLiteral("https://updates.example.org/ota")));
    EXPECT_FALSE(boardResourceUrl(QStringLiteral("https://updates.example.org/ota"), BoardHosts::connectedBoard()));

    // A board that takes the request and never answers ends the save when the time-out passes.
    test::LoopbackHttpServer silent;
    silent.setSilent(true);
    ASSERT_TRUE(silent.listen());
    setBoardTransferTimeout(std::chrono::milliseconds(300));
    auto restore = qScopeGuard([] { setBoardTransferTimeout(std::chrono::milliseconds(0)); });
    posted.clear();
    store.isSavingScreenshot = true;
    store.downloadScreenshot(silent.url("/shot.png"));
    ASSERT_TRUE(test::waitUntil([&] { return posted.contains(HomeManger::kScreenshotSavedNotification); }, 10000));
    EXPECT_EQ(silent.requests(), 1);
    EXPECT_FALSE(store.isSavingScreenshot);
    EXPECT_EQ(downloads(), before);
}

TEST_F(StoreServices, AScreenshotThatNeverEndsIsCutAtItsLimitAndSavesNothing)
{
    test::SharedFileServer board;
    ASSERT_TRUE(board.start());
    board.serve("/endless.png", test::SharedFileServer::File::neverEnding());
    HomeManger& store = HomeManger::shared();
    store.hostIP = QStringLiteral("127.0.0.1");
    const QStringList before = downloads();
    store.isSavingScreenshot = true;
    store.downloadScreenshot(board.url("/endless.png"));
    ASSERT_TRUE(test::waitUntil([&] { return posted.contains(HomeManger::kScreenshotSavedNotification); }, 60000))
        << board.bytesSent() << " bytes sent";
    EXPECT_FALSE(store.isSavingScreenshot);
    EXPECT_EQ(downloads(), before);
    // The client reads at most twice the limit ahead; the rest is what the sockets held.
    EXPECT_LT(board.bytesSent(), 2 * kBoardScreenshotBytes + test::SharedFileServer::socketBufferBytes() + 1024 * 1024);
}

TEST_F(StoreServices, ABoardsAddressesLeadOnlyToTheBoardAndTheClientThatAsked)
{
    HomeManger& store = HomeManger::shared();
    const QHostAddress own = [] {
        for (const QHostAddress& address : QNetworkInterface::allAddresses())
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
                return address;
        return QHostAddress();
    }();
    struct Case {
        const char* name;
        QString board;
        QString peer;
        QString url;
        bool fetched;
    };
    const Case cases[] = {
        {"the board", "10.201.0.2", "", "http://10.201.0.2:8080/a.png", true},
        {"the board on another port", "10.201.0.2", "", "https://10.201.0.2:9443/a.png", true},
        {"the board in IPv6 form", "10.201.0.2", "", "http://[::ffff:10.201.0.2]/a.png", true},
        {"another computer", "10.201.0.2", "", "http://10.201.0.3/a.png", false},
        {"this computer", "10.201.0.2", "", "http://127.0.0.1:9999/a.png", false},
        {"this computer's other loopback", "10.201.0.2", "", "http://127.0.0.2/a.png", false},
        {"link-local", "10.201.0.2", "", "http://169.254.169.254/latest", false},
        {"no board", "", "", "http://10.201.0.2/a.png", false},
        {"the client that asked", "10.201.0.2", "10.201.0.7", "http://10.201.0.7:8080/screenshot/p.jpg", true},
        {"a client on loopback", "10.201.0.2", "127.0.0.1", "http://127.0.0.1:8080/screenshot/p.jpg", false},
        {"a client at a link-local address", "10.201.0.2", "169.254.1.1", "http://169.254.1.1/p.jpg", false},
        {"a client at a broadcast", "10.201.0.2", "255.255.255.255", "http://255.255.255.255/p.jpg", false},
        {"a client at this computer's address", "10.201.0.2", own.toString(), QStringLiteral("http://%1/p.jpg").arg(own.toString()), false},
        {"a board simulated here", "127.0.0.1", "", "http://127.0.0.1:9999/a.png", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.url.contains(QStringLiteral("http:///")))
            continue; // this computer has no address of its own outside loopback
        store.hostIP = c.board;
        const BoardHosts hosts = BoardHosts::connectedBoard().withPeer(c.peer);
        EXPECT_EQ(boardResourceUrl(c.url, hosts).has_value(), c.fetched) << c.url.toStdString();
    }
}

TEST_F(StoreServices, APictureFromTheBoardIsReadOnlyUpToItsLimitAndOnlyFromTheBoard)
{
    test::SharedFileServer board;
    test::SharedFileServer elsewhere;
    ASSERT_TRUE(board.start());
    ASSERT_TRUE(elsewhere.start(QStringLiteral("127.0.0.2")));
    board.serve("/small", test::SharedFileServer::File::generated(1000));
    board.serve("/large", test::SharedFileServer::File::generated(3 * 1024 * 1024));
    board.serve("/endless", test::SharedFileServer::File::neverEnding());
    board.serve("/here", test::SharedFileServer::File::redirect(board.url("/small")));
    board.serve("/away", test::SharedFileServer::File::redirect(elsewhere.url("/small")));
    elsewhere.serve("/small", test::SharedFileServer::File::generated(1000));
    const BoardHosts hosts(QHostAddress(QHostAddress::LocalHost));
    QNetworkAccessManager network;
    constexpr qint64 kLimit = 1024 * 1024;
    // One byte past the limit, a short answer comes whole before the refusal can abort it: it ends
    // without an error, and holds nothing to read all the same.
    struct Case {
        const char* path;
        qint64 limit;
        bool whole;
    };
    for (const Case& c : {Case{"/small", kLimit, true}, Case{"/small", 1000, true}, Case{"/small", 999, false},
                          Case{"/large", kLimit, false}, Case{"/endless", kLimit, false}, Case{"/here", kLimit, true},
                          Case{"/away", kLimit, false}}) {
        SCOPED_TRACE(testing::Message() << c.path << " limit " << c.limit);
        const std::optional<QUrl> url = boardResourceUrl(board.url(QString::fromLatin1(c.path)), hosts);
        ASSERT_TRUE(url);
        const qint64 sentBefore = board.bytesSent();
        QNetworkReply* reply = getFromBoard(network, boardResourceRequest(*url), hosts, c.limit);
        ASSERT_TRUE(test::waitUntil([&] { return reply->isFinished(); }, 10000));
        if (c.whole) {
            EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
            EXPECT_FALSE(passedLimit(*reply));
            EXPECT_EQ(reply->readAll(), test::SharedFileServer::pattern(0, 1000));
        } else {
            EXPECT_TRUE(reply->error() != QNetworkReply::NoError || passedLimit(*reply));
            EXPECT_EQ(reply->readAll(), QByteArray());
            // The client reads at most twice the limit ahead; the rest is what the sockets held and the
            // server's chunk on its way.
            EXPECT_LT(board.bytesSent() - sentBefore, 2 * kLimit + test::SharedFileServer::socketBufferBytes() + 1024 * 1024);
        }
        delete reply;
    }
    EXPECT_EQ(elsewhere.requests("/small"), 0);
}

// What is written to a file is bounded the same way: the limit is the most that is written, and a file
// that does not take a piece ends the answer.
TEST_F(StoreServices, AnAnswerIsWrittenToAFileUpToItsLimitAndAFailedWriteEndsIt)
{
    test::SharedFileServer board;
    ASSERT_TRUE(board.start());
    board.serve("/file", test::SharedFileServer::File::generated(1000));
    const BoardHosts hosts(QHostAddress(QHostAddress::LocalHost));
    QNetworkAccessManager network;
    struct Case {
        const char* name;
        qint64 maxBytes;
        bool writable;
        ReplyWrite outcome;
        qint64 written;
    } cases[] = {
        {"exactly the limit", 1000, true, ReplyWrite::written, 1000},
        {"past the limit", 999, true, ReplyWrite::tooLarge, 900},
        {"a file that takes nothing", 1000, false, ReplyWrite::writeFailed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QUrl> url = boardResourceUrl(board.url("/file"), hosts);
        ASSERT_TRUE(url);
        QNetworkReply* reply = getFromBoard(network, boardResourceRequest(*url), hosts, 0);
        const auto drop = qScopeGuard([reply] { delete reply; });
        // The whole answer, then written at once in small pieces.
        reply->setReadBufferSize(0);
        ASSERT_TRUE(test::waitUntil([&] { return reply->isFinished(); }, 10000));
        ASSERT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
        QBuffer file;
        ASSERT_TRUE(file.open(c.writable ? QIODevice::WriteOnly : QIODevice::ReadOnly));
        qint64 written = 0;
        EXPECT_EQ(writeReplyToFile(*reply, file, c.maxBytes, written, 100), c.outcome);
        // Past the limit: every piece up to the one that would pass it.
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(file.data(), test::SharedFileServer::pattern(0, written));
    }
}

TEST_F(StoreServices, FirstLaunchClearsTheListsOnceForEachInstallation)
{
    QTemporaryDir dir;
    HomeManger& store = HomeManger::shared();
    store.speakersDriverPath = dir.filePath("libLumacaster2Speakers.so");
    store.storage().set(settings::kConnectHistoryArray, QJsonArray{"A1234567B"});
    store.checkFirstlaunch(); // no driver: nothing changes
    EXPECT_EQ(store.connectHistoryArray(), QStringList{"A1234567B"});

    QFile driver(store.speakersDriverPath);
    ASSERT_TRUE(driver.open(QIODevice::WriteOnly));
    driver.write("driver");
    driver.close();
    store.checkFirstlaunch();
    EXPECT_TRUE(store.connectHistoryArray().isEmpty());
    EXPECT_FALSE(store.firstLaunchDate().isEmpty());
    EXPECT_EQ(store.storage().integerValue(settings::kSkipVersion), 0);

    store.storage().set(settings::kConnectHistoryArray, QJsonArray{"A1234567B"});
    store.checkFirstlaunch(); // same installation: kept
    EXPECT_EQ(store.connectHistoryArray(), QStringList{"A1234567B"});
}

TEST_F(StoreServices, CloseWaitFiresOnceAfterTenSecondsAndARestartReplacesIt)
{
    test::ManualClockScope clock;
    HomeManger& store = HomeManger::shared();
    store.needWaitClose = true;
    store.startWebRTCTimer();
    clock.clock.advance(6s);
    store.startWebRTCTimer();
    EXPECT_EQ(clock.clock.pendingTimers(), 1);
    posted.clear();
    clock.clock.advance(9s);
    EXPECT_FALSE(posted.contains(HomeManger::kWebRTCCloseTimeoutNotification));
    clock.clock.advance(1s);
    EXPECT_EQ(posted.count(HomeManger::kWebRTCCloseTimeoutNotification), 1);
    EXPECT_FALSE(store.needWaitClose);
    EXPECT_FALSE(store.timeoutTimer);
    EXPECT_EQ(clock.clock.pendingTimers(), 0);
}

// One board screenshot at a time; a board that never answers leaves the buttons pressed no longer than
// the time-out, after which a late answer is stale; an answered request is left to its download.
TEST_F(StoreServices, AScreenshotRequestTheBoardNeverAnswersEndsAsFailedAfterItsTimeOut)
{
    test::ManualClockScope clock;
    HomeManger& store = HomeManger::shared();
    const qint64 asked = screenshotCallbackId;
    ASSERT_TRUE(store.beginScreenshot());
    EXPECT_FALSE(store.beginScreenshot());
    posted.clear();
    clock.clock.advance(HomeManger::kScreenshotAnswerTimeout - 1ms);
    EXPECT_TRUE(store.isSavingScreenshot);
    EXPECT_TRUE(posted.isEmpty());
    clock.clock.advance(1ms);
    EXPECT_FALSE(store.isSavingScreenshot);
    EXPECT_EQ(posted.count(HomeManger::kScreenshotSavedNotification), 1);
    EXPECT_EQ(screenshotCallbackId, asked + 1);
    EXPECT_EQ(clock.clock.pendingTimers(), 0);

    ASSERT_TRUE(store.beginScreenshot());
    screenshotCallbackId += 1; // the board answered; the picture is being fetched
    posted.clear();
    clock.clock.advance(HomeManger::kScreenshotAnswerTimeout);
    EXPECT_TRUE(store.isSavingScreenshot);
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(StoreServices, SelectedMediaKeepsTheBoardsOrderAndTheIndexMapsKeys)
{
    HomeManger& store = HomeManger::shared();
    for (const char* url : {"http://b/1", "http://b/2", "http://b/3", "http://b/1"}) {
        Media media;
        media.url = QString(url);
        store.mediaListArray.append(media);
    }
    store.selectedIDs = {"http://b/3", "http://b/1"};
    const QList<Media> selected = store.selectedMedia();
    ASSERT_EQ(selected.size(), 3);
    EXPECT_EQ(selected[0].url, "http://b/1");
    EXPECT_EQ(selected[1].url, "http://b/3");
    store.rebuildMediaIndex();
    EXPECT_EQ(store.indexByID.value("http://b/1"), 0); // a repeated key keeps its first position
    EXPECT_EQ(store.indexByID.value("http://b/3"), 2);
    EXPECT_EQ(store.indexByID.size(), 3);
}

TEST_F(StoreServices, ScreenshotsAndStillsFollowTheUmaskAndAreNeverExecutable)
{
    struct Row {
        mode_t umask;
        const char* mode;
    };
    const Row rows[] = {{0000, "0644"}, {0022, "0644"}, {0077, "0600"}};
    QImage shot(16, 16, QImage::Format_RGB32);
    shot.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(shot.save(&buffer, "PNG"));
    const QByteArray savedHome = qgetenv("HOME");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        QTemporaryDir home;
        qputenv("HOME", home.path().toUtf8());
        test::UmaskScope scope(row.umask);
        ASSERT_TRUE(pngWrite(shot, home.filePath("atomic.png"), WriteOption::Atomic));
        ASSERT_TRUE(pngWrite(shot, home.filePath("new.png"), WriteOption::WithoutOverwriting));
        EXPECT_EQ(test::octal(test::modeOf(home.filePath("atomic.png"))), row.mode);
        EXPECT_EQ(test::octal(test::modeOf(home.filePath("new.png"))), row.mode);

        // No Downloads folder yet: it is made for the user alone, the picture inside it as above.
        HomeManger& store = HomeManger::shared();
        store.isSavingScreenshot = true;
        store.saveScreenshot(png);
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        ASSERT_TRUE(downloads.startsWith(home.path())) << downloads.toStdString();
        EXPECT_EQ(test::octal(test::modeOf(downloads)), "0700");
        const QStringList saved = QDir(downloads).entryList({"IFP_*.png"}, QDir::Files);
        ASSERT_EQ(saved.size(), 1);
        EXPECT_EQ(test::octal(test::modeOf(downloads + "/" + saved.first())), row.mode);
    }
    qputenv("HOME", savedHome);
}
