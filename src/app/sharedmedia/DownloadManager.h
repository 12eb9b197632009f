#pragma once

// Fetches the board's shared files over HTTP into the Downloads folder, several at a time as one batch,
// and reports each file's state and progress, and the end of each batch, as notifications on the default
// centre with the manager as the object:
//   "downloadStateChanged"    "id", "state" (a DownloadState)   on start, end and cancellation
//   "downloadProgressChanged" "id", "fraction" (0 to 1)          on every progress report
//   "downloadBatchFinished"   none                               when the batch's last download ended
// start, cancel and cancelAll post on the caller's thread; progress and ends post on the manager's own
// network thread, so observers that touch widgets observe on the main queue.
//
// A transfer is received into a hidden temporary file beside the destination and moved into place only
// when the whole answer has arrived with a 2xx status; a failed, refused or cancelled transfer leaves
// nothing behind. A transfer that receives nothing for the board transfer time-out (BoardRequests) fails;
// it is the only time limit: a large file may take as long as it keeps arriving.
//
// What a transfer may write is bounded, so that a board cannot fill the disk: a body that runs past the
// size the board advertised for the file (its "fileSize", read generously, plus kAdvertisedMarginBytes)
// fails, as does one without an advertised size past kUnadvertisedLimitBytes; and a download that would
// not fit the free space of the Downloads folder (with the other running ones) is refused.

#include "app/core/DownloadState.h"
#include "app/sharedmedia/DownloadItem.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace lc {

class NetworkQueue;

class DownloadManager {
public:
    static constexpr const char* kId = "id";
    static constexpr const char* kState = "state";
    static constexpr const char* kFraction = "fraction";
    // The domain of errors the manager makes itself (an HTTP status, a file that could not be saved).
    static constexpr const char* kErrorDomain = "download";
    // The domain of the HTTP client's errors (the connection, the time-out).
    static constexpr const char* kNetworkErrorDomain = "network";
    // Codes of the manager's own errors: the body is larger than the file can be; the Downloads folder
    // has no room for it (as the system's ENOSPC).
    static constexpr int kTooLargeCode = 413;
    static constexpr int kNoSpaceCode = 28;

    // What one reply may hold in memory before the socket waits for the disk.
    static constexpr qint64 kReadBufferBytes = 4 * 1024 * 1024;
    // What a body may run past the advertised size: room for a board that rounds its sizes oddly.
    static constexpr qint64 kAdvertisedMarginBytes = 1024 * 1024;
    // The most a download whose size the board did not advertise (or wrote so that it cannot be read)
    // may write: larger than any recording or presentation a board shares, the largest file that every
    // file system a Downloads folder may be on (FAT32 too) can hold.
    static constexpr qint64 kUnadvertisedLimitBytes = 4ll * 1024 * 1024 * 1024 - 1;

    // How the user hears how a batch ended; the shell sets them, tests record them.
    struct Reporter {
        // Some download failed: the "ShareMediaDownloadFailed" alert. Main queue.
        std::function<void()> showFailedAlert;
        // Some download did not fit the Downloads folder's free space (it outweighs other failures): the
        // bytes it needed and those that were free. Main queue.
        std::function<void(qint64 needed, qint64 available)> showNoSpaceAlert;
        // Downloads completed: a toast with their number. Main queue.
        std::function<void(int completed)> showCompletedToast;
    };

    static DownloadManager& shared();

    DownloadManager();
    ~DownloadManager();
    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    void setReporter(Reporter reporter);

    // Starts one batch: replaces the bookkeeping of a batch still running (its transfers go on). Items
    // with the same id are fetched once.
    void startBatch(const QList<DownloadItem>& items);
    // Starts one transfer; reports "downloading" before it can end.
    void start(const DownloadItem& item);
    // Cancels one download; reports it cancelled also when none ran for the id.
    void cancel(const QString& id);
    // Cancels every running download and ends the batch without a report; the ids that were running.
    QStringList cancelAll();

    // Running transfers (tests, benchmarks).
    int runningCount() const;
    // Tests lower the limit of downloads without an advertised size; 0 restores kUnadvertisedLimitBytes.
    void setUnadvertisedLimitBytes(qint64 bytes);

    // One running transfer; its parts belong to the manager's network thread.
    struct Transfer;

private:
    void begin(const std::shared_ptr<Transfer>& transfer);
    void finish(const std::shared_ptr<Transfer>& transfer);
    void postState(const QString& id, const DownloadState& state);
    void markTerminal(const QString& id, const DownloadState& state,
                      const std::optional<std::pair<qint64, qint64>>& noSpace = std::nullopt);
    // Marks `transfer` cancelled and aborts its reply on the network thread.
    void stop(const std::shared_ptr<Transfer>& transfer);
    // Once the answer's size is known: false (and the transfer failed) when it cannot be saved whole.
    bool admitSize(Transfer& transfer, qint64 announcedBytes);
    // The bytes the other running transfers are still to write (the queue's thread).
    qint64 reservedByOthers(const Transfer& transfer) const;

    // The network thread, made with the first transfer.
    NetworkQueue& queue();

    std::once_flag queueMade_;
    std::unique_ptr<NetworkQueue> queue_;
    // Lives on the queue's thread, as every reply it makes.
    QNetworkAccessManager* network_ = nullptr;
    Reporter reporter_;
    std::atomic<qint64> unadvertisedLimitBytes_{kUnadvertisedLimitBytes};

    mutable std::mutex mutex_;
    QHash<QString, std::shared_ptr<Transfer>> requests_;
    // The transfers that hold room in the Downloads folder; only the queue's thread touches it.
    QList<std::shared_ptr<Transfer>> writing_;
    // The running batch; no batch runs while `ids` is empty.
    struct Batch {
        QSet<QString> ids;
        QSet<QString> endedIDs;
        bool hasFailure = false;
        int completedCount = 0;
        // A download that did not fit: what it needed and what was free.
        std::optional<std::pair<qint64, qint64>> noSpace;
    };
    Batch batch_;
};

} // namespace lc
