#include "app/sharedmedia/DownloadManager.h"

#include "app/core/BoardRequests.h"
#include "app/core/SharedMediaNotifications.h"
#include "app/sharedmedia/DownloadFiles.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/network/NetworkQueue.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStorageInfo>
#include <QTimer>

#include <atomic>

namespace lc {

namespace {

constexpr qint64 kWriteChunkBytes = 1024 * 1024;

bool isSuccessStatus(int status)
{
    return status >= 200 && status <= 299;
}

} // namespace

struct DownloadManager::Transfer {
    explicit Transfer(DownloadItem downloadItem) : item(std::move(downloadItem)) {}

    const DownloadItem item;
    // Set by cancel() and cancelAll() on the caller's thread; the rest belongs to the queue's thread.
    std::atomic<bool> cancelled{false};
    QNetworkReply* reply = nullptr;
    std::unique_ptr<QFile> file;
    // The file has its final name: it is the download now, no longer a partial one.
    bool saved = false;
    int status = -1;
    qint64 received = 0;
    bool stalled = false;
    // The answer's status is not a success: its body is not kept.
    bool refused = false;
    QString writeError;
    bool refusedAddress = false;
    // The most the body may hold; what it needs of the Downloads folder's room (its size, once known).
    qint64 limitBytes = 0;
    qint64 advertisedBytes = 0;
    qint64 neededBytes = 0;
    // Why the body could not be saved: too large, or no room for it.
    QString sizeError;
    std::optional<std::pair<qint64, qint64>> noSpace;
};

namespace {

// What a transfer received and did not save goes.
void discardPartialFile(DownloadManager::Transfer& transfer)
{
    if (transfer.file && !transfer.saved)
        transfer.file->remove();
    transfer.file.reset();
}

} // namespace

DownloadManager& DownloadManager::shared()
{
    static DownloadManager* manager = new DownloadManager;
    return *manager;
}

DownloadManager::DownloadManager() = default;

DownloadManager::~DownloadManager()
{
    cancelAll();
    // No download was ever asked for: there is no thread to stop.
    if (!queue_)
        return;
    queue_->sync([this] {
        delete network_;
        network_ = nullptr;
    });
}

NetworkQueue& DownloadManager::queue()
{
    // The thread and its access manager are made with the first transfer, not with the program: most runs
    // download nothing.
    std::call_once(queueMade_, [this] {
        queue_ = std::make_unique<NetworkQueue>(QStringLiteral("quillpath.downloads"));
        // Made on the queue ahead of any transfer, which runs there after it; the caller does not wait for it.
        queue_->async([this] { network_ = new QNetworkAccessManager(queue_->context()); });
    });
    return *queue_;
}

void DownloadManager::setReporter(Reporter reporter)
{
    reporter_ = std::move(reporter);
}

void DownloadManager::startBatch(const QList<DownloadItem>& items)
{
    QList<DownloadItem> unique;
    QSet<QString> ids;
    for (const DownloadItem& item : items)
        if (!ids.contains(item.id)) {
            ids.insert(item.id);
            unique.append(item);
        }
    {
        std::lock_guard lock(mutex_);
        batch_ = Batch{ids, {}, false, 0, std::nullopt};
    }
    for (const DownloadItem& item : unique)
        start(item);
}

void DownloadManager::start(const DownloadItem& item)
{
    auto transfer = std::make_shared<Transfer>(item);
    std::shared_ptr<Transfer> replaced;
    {
        std::lock_guard lock(mutex_);
        replaced = requests_.value(item.id);
        requests_.insert(item.id, transfer);
    }
    // An older transfer of the same id would report nothing any more: it stops.
    if (replaced)
        stop(replaced);
    postState(item.id, DownloadState::downloading());
    queue().async([this, transfer] { begin(transfer); });
}

void DownloadManager::begin(const std::shared_ptr<Transfer>& transfer)
{
    // Cancelled before it began: the cancel has been reported already.
    if (transfer->cancelled)
        return;
    const QString wanted = transfer->item.destinationURL.toLocalFile();
    const QFileInfo destination(wanted);
    if (destination.fileName().isEmpty()) {
        transfer->writeError = QStringLiteral("no file to save to");
        finish(transfer);
        return;
    }
    // The HTTP client would read local files, other schemes and other computers too: a board gets http and
    // https on its own address only. The address is checked as the board wrote it: "%20" stays escaped.
    const QUrl& url = transfer->item.url;
    if (!webResourceUrl(url.toString(QUrl::FullyEncoded)) || !transfer->item.hosts.allows(url)) {
        transfer->refusedAddress = true;
        finish(transfer);
        return;
    }
    const std::optional<qint64> advertised = downloadfiles::advertisedBytes(transfer->item.media.fileSize);
    transfer->limitBytes = advertised ? *advertised + kAdvertisedMarginBytes : unadvertisedLimitBytes_.load();
    transfer->advertisedBytes = advertised.value_or(0);
    transfer->file = downloadfiles::createPartialFile(destination.dir().path());
    if (!transfer->file) {
        transfer->writeError = QStringLiteral("no file can be made in the Downloads folder");
        finish(transfer);
        return;
    }
    QNetworkRequest request = boardResourceRequest(url);
    // The stall watch below is the transfer's one time limit; the client's own would race it.
    const int stallMs = request.transferTimeout();
    request.setTransferTimeout(0);
    QNetworkReply* reply = getFromBoard(*network_, request, transfer->item.hosts, 0);
    writing_.append(transfer);
    transfer->reply = reply;
    reply->setReadBufferSize(DownloadManager::kReadBufferBytes);
    // A transfer that receives nothing for the board transfer time-out has stalled: it fails.
    auto* stall = new QTimer(reply);
    stall->setSingleShot(true);
    stall->setInterval(stallMs);
    QObject::connect(stall, &QTimer::timeout, reply, [transfer] {
        transfer->stalled = true;
        if (transfer->reply)
            transfer->reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, stall, qOverload<>(&QTimer::start));
    // The answer's own length, when it gives one, is what must fit.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this, transfer] {
        QNetworkReply* source = transfer->reply;
        const QVariant length = source->header(QNetworkRequest::ContentLengthHeader);
        const int status = source->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (!isSuccessStatus(status) || admitSize(*transfer, length.isValid() ? length.toLongLong() : transfer->advertisedBytes))
            return;
        QMetaObject::invokeMethod(source, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    stall->start();
    // Progress is counted here, as the bytes reach the file: the client's own progress signal is held
    // back to a few a second and says nothing of a transfer that stalls right after its first bytes.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [this, transfer, stall] {
        stall->start();
        QNetworkReply* source = transfer->reply;
        if (transfer->status < 0)
            transfer->status = source->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (transfer->refused || !transfer->writeError.isEmpty() || !transfer->sizeError.isEmpty() || transfer->noSpace)
            return;
        // The reply is aborted once this signal has returned: the client does not expect it from inside.
        if (!isSuccessStatus(transfer->status)) {
            // An error page is not the file: nothing of it is kept, and nothing more of it is read.
            transfer->refused = true;
            QMetaObject::invokeMethod(source, &QNetworkReply::abort, Qt::QueuedConnection);
            return;
        }
        switch (writeReplyToFile(*source, *transfer->file, transfer->limitBytes, transfer->received, kWriteChunkBytes)) {
        case ReplyWrite::written:
            break;
        case ReplyWrite::tooLarge:
            // The board keeps sending past what the file can be: nothing of it is kept.
            transfer->sizeError = QStringLiteral("the board sent more than the %1 bytes the file can hold").arg(transfer->limitBytes);
            return;
        case ReplyWrite::writeFailed:
            transfer->writeError = transfer->file->errorString();
            return;
        }
        const qint64 total = source->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (total > 0)
            NotificationCenter::defaultCenter().post(
                QString::fromLatin1(kDownloadProgressChanged),
                {{QString::fromLatin1(kId), transfer->item.id},
                 {QString::fromLatin1(kFraction), std::min(1.0, static_cast<double>(transfer->received) / static_cast<double>(total))}},
                this);
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, transfer] { finish(transfer); });
}

bool DownloadManager::admitSize(Transfer& transfer, qint64 announcedBytes)
{
    if (announcedBytes > transfer.limitBytes) {
        transfer.sizeError = QStringLiteral("the answer of %1 bytes is larger than the %2 bytes the file can hold")
                                 .arg(announcedBytes)
                                 .arg(transfer.limitBytes);
        return false;
    }
    const QString folder = QFileInfo(transfer.item.destinationURL.toLocalFile()).path();
    const QStorageInfo storage(folder);
    const qint64 available = storage.isValid() ? storage.bytesAvailable() : -1;
    const qint64 needed = announcedBytes + reservedByOthers(transfer);
    if (available >= 0 && needed > available) {
        transfer.noSpace = std::pair(announcedBytes, std::max<qint64>(0, available - reservedByOthers(transfer)));
        return false;
    }
    transfer.neededBytes = announcedBytes;
    return true;
}

qint64 DownloadManager::reservedByOthers(const Transfer& transfer) const
{
    qint64 reserved = 0;
    for (const std::shared_ptr<Transfer>& other : writing_)
        if (other.get() != &transfer)
            reserved += std::max<qint64>(0, other->neededBytes - other->received);
    return reserved;
}

void DownloadManager::finish(const std::shared_ptr<Transfer>& transfer)
{
    writing_.removeAll(transfer);
    QNetworkReply* reply = transfer->reply;
    if (reply) {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        transfer->status = status.isValid() ? status.toInt() : -1;
        reply->deleteLater();
        transfer->reply = nullptr;
    }
    const QString id = transfer->item.id;
    const bool failedOnTheWire = reply && reply->error() != QNetworkReply::NoError;
    LC_LOG_INFO("[DownloadManager] response id: {}, statusCode: {}, error: {}, url: {}", id, transfer->status,
                failedOnTheWire ? reply->errorString() : QStringLiteral("none"), transfer->item.url.toString());
    {
        std::lock_guard lock(mutex_);
        const auto entry = requests_.constFind(id);
        // Cancelled (and reported) already, or replaced by a newer transfer of the same id.
        if (entry == requests_.constEnd() || entry.value() != transfer) {
            discardPartialFile(*transfer);
            return;
        }
        requests_.erase(entry);
    }
    DownloadState state;
    if (transfer->refusedAddress) {
        state = DownloadState::failed({QString::fromLatin1(kErrorDomain), -1, QStringLiteral("only http and https addresses are fetched")});
    } else if (transfer->status > 0 && !isSuccessStatus(transfer->status)) {
        const QString reason = reply ? reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString() : QString();
        state = DownloadState::failed({QString::fromLatin1(kErrorDomain), transfer->status,
                                       reason.isEmpty() ? QStringLiteral("HTTP status %1").arg(transfer->status) : reason});
    } else if (transfer->noSpace) {
        state = DownloadState::failed({QString::fromLatin1(kErrorDomain), kNoSpaceCode,
                                       QStringLiteral("not enough free space in the Downloads folder: %1 bytes needed, %2 free")
                                           .arg(transfer->noSpace->first)
                                           .arg(transfer->noSpace->second)});
    } else if (!transfer->sizeError.isEmpty()) {
        state = DownloadState::failed({QString::fromLatin1(kErrorDomain), kTooLargeCode, transfer->sizeError});
    } else if (!transfer->writeError.isEmpty()) {
        state = DownloadState::failed({QString::fromLatin1(kErrorDomain), -1,
                                       QStringLiteral("the file could not be written: %1").arg(transfer->writeError)});
    } else if (failedOnTheWire) {
        const QNetworkReply::NetworkError error = reply->error();
        if (transfer->stalled)
            state = DownloadState::failed({QString::fromLatin1(kNetworkErrorDomain), QNetworkReply::TimeoutError,
                                           QStringLiteral("the transfer stalled and timed out")});
        else
            state = DownloadState::failed({QString::fromLatin1(kNetworkErrorDomain), error, reply->errorString()});
    } else if (transfer->status <= 0 || !transfer->file || !transfer->file->flush()) {
        state = DownloadState::failed({QString::fromLatin1(kErrorDomain), -1, QStringLiteral("no file was received")});
    } else if (const std::optional<QString> path =
                   downloadfiles::moveToFreeName(*transfer->file, transfer->item.destinationURL.toLocalFile())) {
        transfer->saved = true;
        state = DownloadState::completed(QUrl::fromLocalFile(*path));
    } else {
        state = DownloadState::failed({QString::fromLatin1(kErrorDomain), -1, QStringLiteral("the file could not be saved")});
    }
    discardPartialFile(*transfer);
    if (state.kind() == DownloadState::Kind::failed)
        LC_LOG_WARN("[DownloadManager] download {} failed: {}", id, state.error().description);
    postState(id, state);
    markTerminal(id, state, transfer->noSpace);
}

void DownloadManager::cancel(const QString& id)
{
    std::shared_ptr<Transfer> transfer;
    {
        std::lock_guard lock(mutex_);
        transfer = requests_.take(id);
    }
    if (transfer)
        stop(transfer);
    postState(id, DownloadState::cancelled());
    markTerminal(id, DownloadState::cancelled());
}

void DownloadManager::stop(const std::shared_ptr<Transfer>& transfer)
{
    transfer->cancelled = true;
    queue().async([transfer] {
        if (transfer->reply)
            transfer->reply->abort();
    });
}

QStringList DownloadManager::cancelAll()
{
    QHash<QString, std::shared_ptr<Transfer>> taken;
    {
        std::lock_guard lock(mutex_);
        taken.swap(requests_);
        batch_ = {};
    }
    QStringList ids;
    for (auto it = taken.cbegin(); it != taken.cend(); ++it) {
        stop(it.value());
        ids.append(it.key());
    }
    for (const QString& id : ids)
        postState(id, DownloadState::cancelled());
    return ids;
}

void DownloadManager::setUnadvertisedLimitBytes(qint64 bytes)
{
    unadvertisedLimitBytes_ = bytes > 0 ? bytes : kUnadvertisedLimitBytes;
}

int DownloadManager::runningCount() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(requests_.size());
}

void DownloadManager::postState(const QString& id, const DownloadState& state)
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kDownloadStateChanged),
                                             {{QString::fromLatin1(kId), id}, {QString::fromLatin1(kState), QVariant::fromValue(state)}},
                                             this);
}

void DownloadManager::markTerminal(const QString& id, const DownloadState& state,
                                   const std::optional<std::pair<qint64, qint64>>& noSpace)
{
    bool hadFailure = false;
    int completed = 0;
    std::optional<std::pair<qint64, qint64>> lackedSpace;
    {
        std::lock_guard lock(mutex_);
        if (batch_.ids.isEmpty())
            return;
        // A transfer left over from a replaced batch is not counted, but its end may be what the
        // current batch waited for.
        if (batch_.ids.contains(id)) {
            batch_.endedIDs.insert(id);
            if (state.kind() == DownloadState::Kind::completed)
                ++batch_.completedCount;
            else if (state.kind() == DownloadState::Kind::failed)
                batch_.hasFailure = true;
            if (noSpace && !batch_.noSpace)
                batch_.noSpace = noSpace;
        }
        // The batch ends once all of its downloads ended and no transfer of any batch still runs.
        if (!batch_.endedIDs.contains(batch_.ids) || !requests_.isEmpty())
            return;
        hadFailure = batch_.hasFailure;
        completed = batch_.completedCount;
        lackedSpace = batch_.noSpace;
        batch_ = {};
    }
    // A failure outweighs any completions; a batch that was only cancelled says nothing.
    LC_LOG_INFO("[DownloadManager] the batch ended: {} completed{}", completed, hadFailure ? ", some failed" : "");
    if (lackedSpace && reporter_.showNoSpaceAlert) {
        MainQueue::async([show = reporter_.showNoSpaceAlert, lackedSpace] { show(lackedSpace->first, lackedSpace->second); });
    } else if (hadFailure) {
        MainQueue::async([show = reporter_.showFailedAlert] {
            if (show)
                show();
        });
    } else if (completed > 0) {
        MainQueue::async([show = reporter_.showCompletedToast, completed] {
            if (show)
                show(completed);
        });
    }
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kDownloadBatchFinished), {}, this);
}

} // namespace lc
