// How fast the download manager saves a board's 1 GB file from a loopback server, beside curl fetching the
// same file from the same server in the same run; and how long the shared-files page takes to paint with
// 300 files, beside a plain Qt table of 300 two-line text rows. Ours and the reference take turns, five
// rounds; each figure is the median of its rounds.

#include "SharedFileServer.h"
#include "TestUtil.h"

#include "app/core/HomeManger.h"
#include "app/core/SharedMediaNotifications.h"
#include "app/sharedmedia/DownloadManager.h"
#include "app/sharedmedia/ShareMediaViewController.h"
#include "platform/foundation/NotificationCenter.h"

#include "support/BenchTable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <optional>

using namespace lc;

namespace {

constexpr qint64 kFileBytes = 1024LL * 1024 * 1024;
constexpr double kThroughputGoal = 0.9;
constexpr double kPaintGoalMs = 16;
constexpr int kRows = 300;

// One download through the manager into `folder`; its bytes per second, -1 when it failed.
double managerBytesPerSecond(DownloadManager& manager, const QString& url, const QString& folder)
{
    std::atomic<bool> ended{false};
    std::atomic<bool> completed{false};
    NotificationCenter::defaultCenter().addObserver(&ended, QString::fromLatin1(kDownloadStateChanged), [&](const Notification& n) {
        const DownloadState state = n.userInfo.value(DownloadManager::kState).value<DownloadState>();
        if (state.isTerminal()) {
            completed = state.kind() == DownloadState::Kind::completed;
            ended = true;
        }
    });
    DownloadItem item;
    item.id = url;
    item.url = QUrl(url);
    item.destinationURL = QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("ours.bin")));
    QElapsedTimer clock;
    clock.start();
    manager.startBatch({item});
    test::waitUntil([&] { return ended.load(); }, 600000);
    const double seconds = clock.nsecsElapsed() / 1e9;
    NotificationCenter::defaultCenter().removeObserver(&ended);
    const bool whole = completed && QFileInfo(QDir(folder).filePath(QStringLiteral("ours.bin"))).size() == kFileBytes;
    QFile::remove(QDir(folder).filePath(QStringLiteral("ours.bin")));
    return whole ? kFileBytes / seconds : -1;
}

double curlBytesPerSecond(const QString& url, const QString& folder)
{
    const QString target = QDir(folder).filePath(QStringLiteral("curl.bin"));
    QElapsedTimer clock;
    clock.start();
    QProcess curl;
    curl.start(QStringLiteral("curl"), {"--silent", "--fail", "--output", target, url});
    if (!curl.waitForFinished(600000) || curl.exitCode() != 0)
        return -1;
    const double seconds = clock.nsecsElapsed() / 1e9;
    const bool whole = QFileInfo(target).size() == kFileBytes;
    QFile::remove(target);
    return whole ? kFileBytes / seconds : -1;
}

void downloadBytesPerSecond1GB(benchmark::State& state)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    test::SharedFileServer server;
    if (!server.start()) {
        state.SkipWithError("no loopback server");
        return;
    }
    server.serve(QStringLiteral("/big"), test::SharedFileServer::File::generated(kFileBytes));
    const QString url = server.url(QStringLiteral("/big"));
    DownloadManager manager;
    std::optional<bench::Alternated> measured;
    for (auto _ : state)
        measured = bench::alternate(
            "a 1 GB download, bytes per second", [&] { return managerBytesPerSecond(manager, url, home.path()); },
            [&] { return curlBytesPerSecond(url, home.path()); });
    if (!measured) {
        state.SkipWithError("no round downloaded the whole file on both sides");
        return;
    }
    state.counters["bytesPerSecond"] = measured->ours;
    bench::reportRow("downloadBytesPerSecond1GB", *measured, "curl, same server and disk",
                     bench::Goal::ratioAtLeast(kThroughputGoal));
}
BENCHMARK(downloadBytesPerSecond1GB)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Paints `window` `times` times; the median milliseconds of one paint.
double paintMs(QWidget* window, int times)
{
    std::vector<double> samples;
    for (int i = 0; i < times; ++i) {
        QElapsedTimer clock;
        clock.start();
        const QPixmap picture = window->grab();
        samples.push_back(clock.nsecsElapsed() / 1e6);
        benchmark::DoNotOptimize(picture);
    }
    return bench::median(samples);
}

void paintMs300Rows(benchmark::State& state)
{
    HomeManger& home = HomeManger::shared();
    home.mediaListArray.clear();
    for (int i = 0; i < kRows; ++i) {
        Media media;
        media.url = QStringLiteral("http://127.0.0.1:9/file%1").arg(i);
        media.thumbnail = QString();
        media.fileName = QStringLiteral("Quarterly review part %1.pptx").arg(i);
        media.fileSize = QStringLiteral("%1 MB").arg(i % 40 + 1);
        media.clientName = QStringLiteral("Room 12");
        media.fileType = i % 2 ? QStringLiteral("ppt") : QStringLiteral("video");
        home.mediaListArray.append(media);
    }
    home.rebuildMediaIndex();
    QMainWindow window;
    auto* page = new ShareMediaViewController;
    window.setCentralWidget(page);
    window.resize(426, 640);
    window.show();
    test::waitUntil([&] { return page->isVisible(); });
    test::pump(50);

    // The reference: Qt's own table with the same number of rows of the same two texts.
    QTableWidget table(kRows, 1);
    table.resize(426, 600);
    for (int i = 0; i < kRows; ++i) {
        table.setItem(i, 0, new QTableWidgetItem(home.mediaListArray[i].fileName.value() + QStringLiteral("\nRoom 12 ")
                                                 + home.mediaListArray[i].fileSize.value()));
        table.setRowHeight(i, 68);
    }
    table.show();
    test::pump(50);

    std::optional<bench::Alternated> measured;
    for (auto _ : state)
        measured = bench::alternate("the page with 300 files painted, ms (median of 20 paints)",
                                    [&] { return paintMs(&window, 20); }, [&] { return paintMs(&table, 20); });
    if (measured) {
        state.counters["paintMs"] = measured->ours;
        bench::reportRow("paintMs300Rows", *measured, "QTableWidget, 300 two-line text rows",
                         bench::Goal::oursAtMost(kPaintGoalMs));
    }
    home.mediaListArray.clear();
    home.rebuildMediaIndex();
}
BENCHMARK(paintMs300Rows)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
