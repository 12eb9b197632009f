// The download manager against a loopback file server: files land in the Downloads folder under free
// names, only whole 2xx answers become files, nothing temporary stays behind, a stalled transfer ends with
// the transfer time-out, and every download reports in order.

#include "SharedFileServer.h"
#include "TestUtil.h"

#include "app/core/BoardRequests.h"
#include "app/core/SharedMediaNotifications.h"
#include "app/sharedmedia/DownloadFiles.h"
#include "app/sharedmedia/DownloadManager.h"
#include "platform/foundation/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

#include <cmath>

#include <gtest/gtest.h>

#include <mutex>

namespace lc {

void PrintTo(const DownloadState& state, std::ostream* out)
{
    static const char* const kinds[] = {"idle", "downloading", "completed", "failed", "cancelled"};
    *out << kinds[static_cast<int>(state.kind())] << ' ' << state.localURL().toString().toStdString() << ' '
         << state.error().description.toStdString();
}

namespace {

using test::SharedFileServer;

struct Report {
    QString name;
    QString id;
    DownloadState state;
    double fraction = -1;
};

// Every notification of one manager, in the order they were posted, whatever the thread.
class Recorder {
public:
    explicit Recorder(const DownloadManager& manager)
    {
        for (const char* name : {kDownloadStateChanged, kDownloadProgressChanged, kDownloadBatchFinished})
            NotificationCenter::defaultCenter().addObserver(this, QString::fromLatin1(name), [this, &manager](const Notification& n) {
                if (n.object != &manager)
                    return;
                Report report{n.name, n.userInfo.value(DownloadManager::kId).toString(),
                              n.userInfo.value(DownloadManager::kState).value<DownloadState>(),
                              n.userInfo.value(DownloadManager::kFraction, -1.0).toDouble()};
                std::lock_guard lock(mutex_);
                reports_.push_back(report);
            });
    }
    ~Recorder() { NotificationCenter::defaultCenter().removeObserver(this); }

    std::vector<Report> reports() const
    {
        std::lock_guard lock(mutex_);
        return reports_;
    }
    std::vector<DownloadState> states(const QString& id) const
    {
        std::vector<DownloadState> out;
        for (const Report& report : reports())
            if (report.name == QLatin1String(kDownloadStateChanged) && report.id == id)
                out.push_back(report.state);
        return out;
    }
    std::vector<double> fractions(const QString& id) const
    {
        std::vector<double> out;
        for (const Report& report : reports())
            if (report.name == QLatin1String(kDownloadProgressChanged) && report.id == id)
                out.push_back(report.fraction);
        return out;
    }
    int batchesFinished() const
    {
        int count = 0;
        for (const Report& report : reports())
            count += report.name == QLatin1String(kDownloadBatchFinished);
        return count;
    }
    bool ended(const QString& id) const
    {
        const std::vector<DownloadState> all = states(id);
        return !all.empty() && all.back().isTerminal();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Report> reports_;
};

class DownloadManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        folder = downloadfiles::downloadsFolder();
        ASSERT_FALSE(folder.isEmpty());
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        manager = std::make_unique<DownloadManager>();
        manager->setReporter({.showFailedAlert = [this] { ++alerts; },
                              .showNoSpaceAlert = [this](qint64 needed, qint64 available) { noSpace.emplace_back(needed, available); },
                              .showCompletedToast = [this](int n) { toasts.push_back(n); }});
        recorder = std::make_unique<Recorder>(*manager);
    }
    void TearDown() override
    {
        server.stop();
        recorder.reset();
        manager.reset();
        // Reports already on their way to the main queue arrive while the fixture is still here.
        test::pump(50);
        setBoardTransferTimeout(std::chrono::milliseconds(0));
    }

    DownloadItem item(const QString& path, const QString& fileName) const
    {
        DownloadItem made;
        made.id = server.url(path);
        made.media.url = made.id;
        made.media.fileName = fileName;
        made.url = QUrl(made.id);
        made.hosts = BoardHosts(QHostAddress(QHostAddress::LocalHost));
        made.destinationURL = QUrl::fromLocalFile(QDir(folder).filePath(fileName));
        return made;
    }
    QStringList files() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System); }
    QByteArray read(const QString& name) const
    {
        QFile file(QDir(folder).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    bool waitForBatchEnd(int batches = 1) const
    {
        return test::waitUntil([&] { return recorder->batchesFinished() >= batches; }, 20000);
    }

    SharedFileServer server;
    QString folder;
    std::unique_ptr<DownloadManager> manager;
    std::unique_ptr<Recorder> recorder;
    int alerts = 0;
    std::vector<std::pair<qint64, qint64>> noSpace;
    std::vector<int> toasts;
};

TEST_F(DownloadManagerTest, ABatchSavesEveryFileWholeAndReportsInOrder)
{
    const qint64 sizes[] = {0, 1000, 5 * 1024 * 1024 + 17};
    QList<DownloadItem> items;
    for (int i = 0; i < 3; ++i) {
        const QString path = QStringLiteral("/files/%1").arg(i);
        server.serve(path, SharedFileServer::File::generated(sizes[i]));
        items.append(item(path, QStringLiteral("file-%1.bin").arg(i)));
    }
    manager->startBatch(items);
    ASSERT_TRUE(waitForBatchEnd());
    test::waitUntil([&] { return !toasts.empty(); });

    EXPECT_EQ(files(), QStringList({"file-0.bin", "file-1.bin", "file-2.bin"})) << "no temporary file is left";
    for (int i = 0; i < 3; ++i) {
        const QString id = items[i].id;
        EXPECT_EQ(read(QStringLiteral("file-%1.bin").arg(i)), SharedFileServer::pattern(0, sizes[i]));
        // A document of the user's: readable as the umask allows, never executable, never writable by others.
        const QFileDevice::Permissions mode = QFileInfo(QDir(folder).filePath(QStringLiteral("file-%1.bin").arg(i))).permissions();
        EXPECT_TRUE(mode & QFileDevice::ReadOwner);
        EXPECT_FALSE(mode & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther | QFileDevice::WriteGroup
                             | QFileDevice::WriteOther));
        const std::vector<DownloadState> states = recorder->states(id);
        ASSERT_EQ(states.size(), 2u) << i;
        EXPECT_EQ(states[0], DownloadState::downloading());
        EXPECT_EQ(states[1], DownloadState::completed(QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("file-%1.bin").arg(i)))));
        const std::vector<double> fractions = recorder->fractions(id);
        EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
        if (sizes[i] > 0) {
            ASSERT_FALSE(fractions.empty());
            EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
        }
        // Progress comes between the start and the end of its own download.
        const std::vector<Report> all = recorder->reports();
        bool started = false, ended = false;
        for (const Report& report : all) {
            if (report.id != id)
                continue;
            if (report.name == QLatin1String(kDownloadStateChanged))
                (report.state.isTerminal() ? ended : started) = true;
            else
                EXPECT_TRUE(started && !ended);
        }
    }
    EXPECT_EQ(recorder->reports().back().name, QLatin1String(kDownloadBatchFinished));
    EXPECT_EQ(recorder->batchesFinished(), 1);
    EXPECT_EQ(toasts, std::vector<int>({3}));
    EXPECT_EQ(alerts, 0);
}

TEST_F(DownloadManagerTest, AnAnswerThatIsNotASuccessIsAFailureAndLeavesNothing)
{
    struct Case {
        int status;
        const char* reason;
    };
    const Case cases[] = {{403, "Forbidden"}, {404, "Not Found"}, {500, "Internal Server Error"}, {302, nullptr}};
    int batches = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const QString path = QStringLiteral("/refused/%1").arg(c.status);
        server.serve(path, SharedFileServer::File::bytes(QByteArray(200000, 'E'), c.status));
        // A file of the same name that was there before stays as it was.
        write(QStringLiteral("kept-%1.txt").arg(c.status), "mine");
        const DownloadItem refused = item(path, QStringLiteral("kept-%1.txt").arg(c.status));
        manager->startBatch({refused});
        ASSERT_TRUE(waitForBatchEnd(++batches));
        const std::vector<DownloadState> states = recorder->states(refused.id);
        ASSERT_EQ(states.size(), 2u);
        ASSERT_EQ(states[1].kind(), DownloadState::Kind::failed);
        EXPECT_EQ(states[1].error().domain, QLatin1String(DownloadManager::kErrorDomain));
        EXPECT_EQ(states[1].error().code, c.status);
        if (c.reason) {
            EXPECT_EQ(states[1].error().description, QLatin1String(c.reason));
        }
        EXPECT_EQ(read(QStringLiteral("kept-%1.txt").arg(c.status)), QByteArray("mine"));
    }
    test::waitUntil([&] { return alerts == 4; });
    EXPECT_EQ(alerts, 4);
    EXPECT_TRUE(toasts.empty());
    EXPECT_EQ(files().size(), 4) << files().join(", ").toStdString();
}

TEST_F(DownloadManagerTest, AnExistingFileIsNeverReplacedAndOneBatchNeverSharesAPath)
{
    server.serve("/a", SharedFileServer::File::bytes("first"));
    server.serve("/b", SharedFileServer::File::bytes("second"));
    server.serve("/c", SharedFileServer::File::bytes("third"));
    write("report.pdf", "already here");
    manager->startBatch({item("/a", "report.pdf"), item("/b", "report.pdf"), item("/c", "report.pdf")});
    ASSERT_TRUE(waitForBatchEnd());
    EXPECT_EQ(read("report.pdf"), QByteArray("already here"));
    QStringList got;
    for (const QString& name : {QStringLiteral("report (1).pdf"), QStringLiteral("report (2).pdf"), QStringLiteral("report (3).pdf")})
        got.append(QString::fromUtf8(read(name)));
    got.sort();
    EXPECT_EQ(got, QStringList({"first", "second", "third"}));
    EXPECT_EQ(files().size(), 4);
}

TEST_F(DownloadManagerTest, OnlyHttpAndHttpsAddressesAreFetched)
{
    write("secret", "local data");
    for (const QString& address : {QUrl::fromLocalFile(QDir(folder).filePath("secret")).toString(), QStringLiteral("ftp://127.0.0.1/x"),
                                   QStringLiteral("data:text/plain,hello")}) {
        SCOPED_TRACE(address.toStdString());
        DownloadItem local = item("/unused", "copy");
        local.id = local.url.toString() + address;
        local.url = QUrl(address);
        const int before = recorder->batchesFinished();
        manager->startBatch({local});
        ASSERT_TRUE(waitForBatchEnd(before + 1));
        EXPECT_EQ(recorder->states(local.id).back().kind(), DownloadState::Kind::failed);
        EXPECT_FALSE(QFile::exists(QDir(folder).filePath("copy")));
    }
}

TEST_F(DownloadManagerTest, AStalledTransferFailsWithTheTransferTimeOut)
{
    setBoardTransferTimeout(std::chrono::milliseconds(400));
    server.serve("/stall", SharedFileServer::File::generated(10 * 1024 * 1024, 300000));
    const DownloadItem stalled = item("/stall", "stalled.bin");
    manager->startBatch({stalled});
    ASSERT_TRUE(waitForBatchEnd());
    const DownloadState end = recorder->states(stalled.id).back();
    ASSERT_EQ(end.kind(), DownloadState::Kind::failed);
    EXPECT_EQ(end.error().domain, QLatin1String(DownloadManager::kNetworkErrorDomain));
    EXPECT_EQ(end.error().code, 4) << "QNetworkReply::TimeoutError";
    EXPECT_FALSE(recorder->fractions(stalled.id).empty()) << "part of it had arrived";
    EXPECT_TRUE(files().isEmpty()) << files().join(", ").toStdString();
    test::waitUntil([&] { return alerts == 1; });
    test::pump(100);
    EXPECT_EQ(alerts, 1);
}

TEST_F(DownloadManagerTest, CancellingOneDownloadEndsTheBatchWithoutAMessage)
{
    server.serve("/stall", SharedFileServer::File::generated(1024 * 1024, 100000));
    const DownloadItem stalled = item("/stall", "stalled.bin");
    manager->startBatch({stalled});
    ASSERT_TRUE(test::waitUntil([&] { return !recorder->fractions(stalled.id).empty(); }));
    manager->cancel(stalled.id);
    ASSERT_TRUE(waitForBatchEnd());
    EXPECT_EQ(recorder->states(stalled.id), std::vector<DownloadState>({DownloadState::downloading(), DownloadState::cancelled()}));
    ASSERT_TRUE(test::waitUntil([&] { return files().isEmpty(); })) << files().join(", ").toStdString();
    // The aborted transfer's own end reports nothing more.
    test::pump(200);
    EXPECT_EQ(recorder->states(stalled.id).size(), 2u);
    EXPECT_EQ(alerts, 0);
    EXPECT_TRUE(toasts.empty());
    // A cancel for an id that runs nothing is still reported.
    manager->cancel(QStringLiteral("nothing"));
    EXPECT_EQ(recorder->states(QStringLiteral("nothing")), std::vector<DownloadState>({DownloadState::cancelled()}));
}

TEST_F(DownloadManagerTest, CancelAllStopsEveryTransferAndEndsTheBatchSilently)
{
    server.serve("/one", SharedFileServer::File::generated(1024 * 1024, 100000));
    server.serve("/two", SharedFileServer::File::generated(1024 * 1024, 100000));
    server.serve("/quick", SharedFileServer::File::bytes("done"));
    const DownloadItem one = item("/one", "one.bin");
    const DownloadItem two = item("/two", "two.bin");
    const DownloadItem quick = item("/quick", "quick.txt");
    manager->startBatch({one, two, quick});
    ASSERT_TRUE(test::waitUntil([&] {
        return !recorder->fractions(one.id).empty() && !recorder->fractions(two.id).empty() && recorder->ended(quick.id);
    }));
    QStringList cancelled = manager->cancelAll();
    cancelled.sort();
    EXPECT_EQ(cancelled, QStringList({one.id, two.id}));
    EXPECT_EQ(recorder->states(one.id).back(), DownloadState::cancelled());
    EXPECT_EQ(recorder->states(two.id).back(), DownloadState::cancelled());
    EXPECT_EQ(manager->runningCount(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return files() == QStringList({"quick.txt"}); })) << files().join(", ").toStdString();
    test::pump(200);
    EXPECT_EQ(recorder->batchesFinished(), 0);
    EXPECT_EQ(alerts, 0);
    EXPECT_TRUE(toasts.empty());
}

TEST_F(DownloadManagerTest, ABatchEndsOnlyWhenTheTransfersOfAReplacedBatchHaveEnded)
{
    server.serve("/slow", SharedFileServer::File::generated(1024 * 1024, 100000));
    server.serve("/fast", SharedFileServer::File::bytes("fast"));
    const DownloadItem slow = item("/slow", "slow.bin");
    manager->startBatch({slow});
    ASSERT_TRUE(test::waitUntil([&] { return !recorder->fractions(slow.id).empty(); }));
    const DownloadItem fast = item("/fast", "fast.txt");
    manager->startBatch({fast});
    ASSERT_TRUE(test::waitUntil([&] { return recorder->ended(fast.id); }));
    test::pump(100);
    EXPECT_EQ(recorder->batchesFinished(), 0) << "the first batch's transfer still runs";
    manager->cancel(slow.id);
    ASSERT_TRUE(waitForBatchEnd());
    test::waitUntil([&] { return !toasts.empty(); });
    EXPECT_EQ(toasts, std::vector<int>({1}));
}

TEST_F(DownloadManagerTest, ABodyPastWhatTheBoardAdvertisedFailsAndLeavesNothing)
{
    manager->setUnadvertisedLimitBytes(3 * 1024 * 1024);
    server.serve("/endless", SharedFileServer::File::neverEnding());
    server.serve("/five", SharedFileServer::File::generated(5 * 1024 * 1024 + 17));
    server.serve("/small", SharedFileServer::File::generated(1000));
    struct Case {
        const char* name;
        const char* path;
        std::optional<QString> fileSize;
        bool completes;
    };
    const Case cases[] = {
        {"a body that never ends", "/endless", QStringLiteral("1 MB"), false},
        {"a body that never ends, without a size", "/endless", std::nullopt, false},
        {"a body that never ends, with a size that is no size", "/endless", QStringLiteral("large"), false},
        {"a length past the advertised size", "/five", QStringLiteral("1 KB"), false},
        {"the advertised size, rounded", "/five", QStringLiteral("5.2 MB"), true},
        {"the advertised size with a decimal comma", "/five", QStringLiteral("5,2 MB"), true},
        {"bytes", "/small", QStringLiteral("1000 bytes"), true},
        {"no size", "/small", std::nullopt, true},
    };
    int batches = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DownloadItem download = item(QString::fromLatin1(c.path), QStringLiteral("file.bin"));
        download.id += QString::number(batches);
        download.media.fileSize = c.fileSize;
        const qint64 sentBefore = server.bytesSent();
        manager->startBatch({download});
        ASSERT_TRUE(waitForBatchEnd(++batches));
        const DownloadState end = recorder->states(download.id).back();
        if (c.completes) {
            EXPECT_EQ(end.kind(), DownloadState::Kind::completed);
            ASSERT_TRUE(QFile::remove(end.localURL().toLocalFile()));
        } else {
            ASSERT_EQ(end.kind(), DownloadState::Kind::failed);
            EXPECT_EQ(end.error().code, DownloadManager::kTooLargeCode) << end.error().description.toStdString();
            // What was read stays near the limit: at most the limit, the margin and the buffers in between
            // (the program's read buffer, the system's socket buffers and the server's chunk in flight).
            const qint64 bound = 3 * 1024 * 1024 + DownloadManager::kAdvertisedMarginBytes + DownloadManager::kReadBufferBytes
                                 + SharedFileServer::socketBufferBytes() + 1024 * 1024;
            EXPECT_LT(server.bytesSent() - sentBefore, bound);
        }
        EXPECT_TRUE(files().isEmpty()) << files().join(", ").toStdString();
    }
}

TEST_F(DownloadManagerTest, ADownloadThatDoesNotFitTheFreeSpaceIsRefusedWithWhatItNeeds)
{
    const qint64 free = QStorageInfo(folder).bytesAvailable();
    ASSERT_GT(free, 0);
    // Announced, never sent: each download stops sending after its first kilobytes.
    const qint64 half = free / 2 + free / 10;
    server.serve("/huge", SharedFileServer::File::generated(free + 1024 * 1024 * 1024, 4096));
    server.serve("/a", SharedFileServer::File::generated(half, 4096));
    server.serve("/b", SharedFileServer::File::generated(half, 4096));
    DownloadItem huge = item("/huge", "huge.bin");
    huge.media.fileSize = QStringLiteral("%1 bytes").arg(free + 1024 * 1024 * 1024);
    manager->startBatch({huge});
    ASSERT_TRUE(waitForBatchEnd(1));
    DownloadState end = recorder->states(huge.id).back();
    ASSERT_EQ(end.kind(), DownloadState::Kind::failed);
    EXPECT_EQ(end.error().code, DownloadManager::kNoSpaceCode);
    ASSERT_TRUE(test::waitUntil([&] { return noSpace.size() == 1; }));
    EXPECT_EQ(noSpace[0].first, free + 1024 * 1024 * 1024);
    EXPECT_EQ(alerts, 0) << "the lack of room is what the user is told";

    // Two that fit one at a time, not together: the second is refused while the first runs.
    setBoardTransferTimeout(std::chrono::milliseconds(1500));
    DownloadItem a = item("/a", "a.bin");
    DownloadItem b = item("/b", "b.bin");
    a.media.fileSize = b.media.fileSize = QStringLiteral("%1 bytes").arg(half);
    manager->startBatch({a});
    ASSERT_TRUE(test::waitUntil([&] { return !recorder->fractions(a.id).empty(); }));
    manager->startBatch({b});
    ASSERT_TRUE(test::waitUntil([&] { return recorder->ended(b.id); }));
    end = recorder->states(b.id).back();
    EXPECT_EQ(end.error().code, DownloadManager::kNoSpaceCode) << end.error().description.toStdString();
    manager->cancelAll();
    EXPECT_TRUE(test::waitUntil([&] { return files().isEmpty(); })) << files().join(", ").toStdString();
}

TEST_F(DownloadManagerTest, OnlyTheBoardIsAskedAndARedirectStaysWithIt)
{
    SharedFileServer elsewhere;
    ASSERT_TRUE(elsewhere.start(QStringLiteral("127.0.0.2")));
    elsewhere.serve("/file", SharedFileServer::File::bytes("not the board's"));
    server.serve("/file", SharedFileServer::File::bytes("the board's"));
    server.serve("/moved", SharedFileServer::File::redirect(server.url("/file")));
    server.serve("/away", SharedFileServer::File::redirect(elsewhere.url("/file")));
    server.serve("/file-scheme", SharedFileServer::File::redirect(QUrl::fromLocalFile(QDir(folder).filePath("x")).toString()));

    DownloadItem moved = item("/moved", "moved.txt");
    DownloadItem away = item("/away", "away.txt");
    DownloadItem fileScheme = item("/file-scheme", "file.txt");
    DownloadItem direct = item("/unused", "direct.txt");
    direct.url = QUrl(elsewhere.url("/file"));
    direct.id = direct.url.toString();
    manager->startBatch({moved, away, fileScheme, direct});
    ASSERT_TRUE(waitForBatchEnd());
    EXPECT_EQ(recorder->states(moved.id).back().kind(), DownloadState::Kind::completed);
    EXPECT_EQ(read("moved.txt"), QByteArray("the board's"));
    for (const DownloadItem* refused : {&away, &fileScheme, &direct})
        EXPECT_EQ(recorder->states(refused->id).back().kind(), DownloadState::Kind::failed) << refused->id.toStdString();
    EXPECT_EQ(elsewhere.requests("/file"), 0);
    EXPECT_EQ(files(), QStringList{"moved.txt"});
}

TEST_F(DownloadManagerTest, EscapedAddressesAreFetchedAsTheBoardWroteThem)
{
    const QString paths[] = {
        QStringLiteral("/e%20report.xlsx"),
        QStringLiteral("/caf%C3%A9%20%E6%9D%B1.pdf"),
        QStringLiteral("/a%2Fb.txt"),
        QStringLiteral("/a+b.txt"),
        QStringLiteral("/get?id=7&name=x%20y"),
        QStringLiteral("/100%25.txt"),
    };
    QList<DownloadItem> items;
    int index = 0;
    for (const QString& path : paths) {
        server.serve(path, SharedFileServer::File::bytes(path.toUtf8()));
        DownloadItem download = item(path, QStringLiteral("file%1.bin").arg(index++));
        const std::optional<QUrl> url = boardResourceUrl(server.url(path), download.hosts);
        ASSERT_TRUE(url) << path.toStdString();
        download.url = *url;
        items.append(download);
    }
    manager->startBatch(items);
    ASSERT_TRUE(waitForBatchEnd());
    for (const DownloadItem& download : items)
        EXPECT_EQ(recorder->states(download.id).back().kind(), DownloadState::Kind::completed) << download.id.toStdString();
    QStringList sent = server.targets();
    sent.sort();
    QStringList wanted(std::begin(paths), std::end(paths));
    wanted.sort();
    EXPECT_EQ(sent, wanted);
}

TEST(DownloadFiles, TheAdvertisedSizeIsReadGenerously)
{
    constexpr qint64 KiB = 1024;
    constexpr qint64 MiB = 1024 * KiB;
    struct Case {
        std::optional<QString> text;
        std::optional<qint64> bytes;
    };
    const Case cases[] = {
        {QStringLiteral("1 MB"), 3 * MiB / 2},
        {QStringLiteral("12.3 MB"), static_cast<qint64>(std::ceil(12.35 * MiB))},
        {QStringLiteral("12,3 MB"), static_cast<qint64>(std::ceil(12.35 * MiB))},
        {QStringLiteral("980 KB"), static_cast<qint64>(980.5 * KiB)},
        {QStringLiteral("2 GiB"), static_cast<qint64>(2.5 * 1024 * MiB)},
        {QStringLiteral("1,234 KB"), static_cast<qint64>(1234.5 * KiB)},
        {QStringLiteral("2048 bytes"), 2049},
        {QStringLiteral("2048"), 2049},
        {QStringLiteral(" 7 kB "), static_cast<qint64>(7.5 * KiB)},
        {QStringLiteral("Zero KB"), std::nullopt},
        {QStringLiteral("-1 MB"), std::nullopt},
        {QStringLiteral("1.2.3 MB"), std::nullopt},
        {QStringLiteral("5 XB"), std::nullopt},
        {QStringLiteral("999999999999999 PB"), std::nullopt},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or(QStringLiteral("<absent>")).toStdString());
        EXPECT_EQ(downloadfiles::advertisedBytes(c.text), c.bytes);
    }
}

TEST(DownloadFiles, NamesFromTheBoardStayInsideTheDownloadsFolderAndSayWhatTheyAre)
{
    struct Case {
        std::optional<QString> given;
        std::optional<QString> saved;
    };
    const QString replaced(QChar::ReplacementCharacter);
    const QString longStem(300, QLatin1Char('x'));
    const QString longWide(200, QChar(0x00e9));
    const QString ellipsis(QChar(0x2026));
    const Case cases[] = {
        {QStringLiteral("report.pdf"), QStringLiteral("report.pdf")},
        {QStringLiteral("docs/report.pdf"), QStringLiteral("report.pdf")},
        // Hidden files (read by shells and programs at start) are saved visible.
        {QStringLiteral("../../.bashrc"), QStringLiteral("bashrc")},
        {QStringLiteral(".config.tar"), QStringLiteral("config.tar")},
        {QStringLiteral("..."), std::nullopt},
        // Characters that steer a terminal or the direction of the text are replaced: "\u202egpj.exe" would
        // read "exe.jpg".
        {QStringLiteral("\u202egpj.exe"), replaced + QStringLiteral("gpj.exe")},
        {QStringLiteral("a\nb.txt"), QStringLiteral("a") + replaced + QStringLiteral("b.txt")},
        {QStringLiteral("\x1b[31mred.txt"), replaced + QStringLiteral("[31mred.txt")},
        {QStringLiteral("tab\there\u2066.doc"), QStringLiteral("tab") + replaced + QStringLiteral("here") + replaced + QStringLiteral(".doc")},
        {QStringLiteral("\u0085next.txt"), replaced + QStringLiteral("next.txt")},
        // Too long for the file system: the stem is cut, the extension stays.
        {longStem + QStringLiteral(".pdf"), QString(longStem.left(241)) + ellipsis + QStringLiteral(".pdf")},
        {longWide + QStringLiteral(".mp4"), QString(longWide.left(120)) + ellipsis + QStringLiteral(".mp4")},
        {QStringLiteral("/etc/passwd"), QStringLiteral("passwd")},
        {QStringLiteral("a\\..\\b.txt"), QStringLiteral("a\\..\\b.txt")},
        {QStringLiteral(".."), std::nullopt},
        {QStringLiteral("."), std::nullopt},
        {QStringLiteral("dir/"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QStringLiteral("a") + replaced + QStringLiteral("b")},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.value_or(QStringLiteral("<absent>")).toStdString());
        const std::optional<QString> saved = downloadfiles::safeFileName(c.given);
        EXPECT_EQ(saved, c.saved);
        if (saved) {
            EXPECT_LE(saved->toUtf8().size(), 248);
        }
    }
    EXPECT_EQ(downloadfiles::numberedName("report.final.pdf", 2), QStringLiteral("report.final (2).pdf"));
    EXPECT_EQ(downloadfiles::numberedName("README", 1), QStringLiteral("README (1)"));
    EXPECT_EQ(downloadfiles::numberedName(".profile", 1), QStringLiteral(".profile (1)"));
    EXPECT_EQ(downloadfiles::numberedName("x.txt", 0), QStringLiteral("x.txt"));
}

} // namespace
} // namespace lc
