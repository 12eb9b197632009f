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
        manager->setReporter({.showFailedAlert = [this] { ++alerts; }, .showCompletedToast = [this](int n) { toasts.push_back(n); }});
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

TEST(DownloadFiles, NamesFromTheBoardStayInsideTheDownloadsFolder)
{
    struct Case {
        std::optional<QString> given;
        std::optional<QString> saved;
    };
    const Case cases[] = {
        {QStringLiteral("report.pdf"), QStringLiteral("report.pdf")},
        {QStringLiteral("docs/report.pdf"), QStringLiteral("report.pdf")},
        {QStringLiteral("../../.bashrc"), QStringLiteral(".bashrc")},
        {QStringLiteral("/etc/passwd"), QStringLiteral("passwd")},
        {QStringLiteral("a\\..\\b.txt"), QStringLiteral("a\\..\\b.txt")},
        {QStringLiteral(".."), std::nullopt},
        {QStringLiteral("."), std::nullopt},
        {QStringLiteral("dir/"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.value_or(QStringLiteral("<absent>")).toStdString());
        EXPECT_EQ(downloadfiles::safeFileName(c.given), c.saved);
    }
    EXPECT_EQ(downloadfiles::numberedName("report.final.pdf", 2), QStringLiteral("report.final (2).pdf"));
    EXPECT_EQ(downloadfiles::numberedName("README", 1), QStringLiteral("README (1)"));
    EXPECT_EQ(downloadfiles::numberedName(".profile", 1), QStringLiteral(".profile (1)"));
    EXPECT_EQ(downloadfiles::numberedName("x.txt", 0), QStringLiteral("x.txt"));
}

} // namespace
} // namespace lc
