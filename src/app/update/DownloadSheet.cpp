#include "app/update/DownloadSheet.h"

#include "app/core/BoardRequests.h"
#include "app/core/HomeManger.h"
#include "app/ui/Palette.h"
#include "app/update/InstallerFile.h"
#include "app/update/UpdateEnvironment.h"
#include "app/update/UpdateSheetLook.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/system/FileRevealer.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressBar>
#include <QSaveFile>
#include <QTextEdit>
#include <QUrl>

namespace lc {

namespace {

constexpr int kProgressSteps = 1000;
constexpr const char* kProgressStyle =
    "QProgressBar { border: none; border-radius: 3px; background: rgba(255, 255, 255, 60); }"
    "QProgressBar::chunk { border-radius: 3px; background: #25ffff; }";

} // namespace

DownloadSheet::DownloadSheet(QWidget* parent)
    : UpdateSheet(QStringLiteral("DownloadSheet"), parent), loader_(new QNetworkAccessManager(this))
{
    descriptionText_ = update::makeText(this, update::localized("DownloadingDescription"), Qt::white, Qt::AlignLeft);
    descriptionText_->setGeometry(30, 32, 250, 18);
    progressIndicator_ = new QProgressBar(this);
    progressIndicator_->setRange(0, kProgressSteps);
    progressIndicator_->setValue(0);
    progressIndicator_->setTextVisible(false);
    progressIndicator_->setStyleSheet(QString::fromLatin1(kProgressStyle));
    progressIndicator_->setGeometry(30, descriptionText_->geometry().bottom() + 1 + 10, 306 - 60, 6);

    HomeManger& home = HomeManger::shared();
    home.newWWVersionRetryTime = 0;
    home.newCNVersionRetryTime = 0;
    checkOTA();
}

DownloadSheet::~DownloadSheet()
{
    if (file_)
        file_->cancelWriting();
    delete file_;
}

void DownloadSheet::checkOTA()
{
    HomeManger& home = HomeManger::shared();
    for (;;) {
        if (home.newCNVersionRetryTime >= kAttemptsPerLink) {
            LC_LOG_DEBUG("[DownloadSheet] Retry fininshed");
            MainQueue::async([self = QPointer<DownloadSheet>(this)] {
                if (self)
                    self->giveUp();
            });
            return;
        }
        const bool worldwide = home.newWWVersionRetryTime == home.newCNVersionRetryTime;
        const QString& link = worldwide ? home.newWWVersionUrl : home.newCNVersionUrl;
        qint64& tries = worldwide ? home.newWWVersionRetryTime : home.newCNVersionRetryTime;
        if (link.isEmpty()) {
            ++tries;
            continue;
        }
        LC_LOG_DEBUG("[DownloadSheet] {} {} {}", update::localized("DownloadingDescription"), worldwide ? "WW" : "CN",
                     tries + 1);
        download(link);
        return;
    }
}

void DownloadSheet::download(const QString& link)
{
    // The link comes percent-encoded; decoded, it must still be an http or https address.
    const QString decoded = QUrl(QUrl::fromPercentEncoding(link.toUtf8()), QUrl::TolerantMode).toString();
    const std::optional<QUrl> url = webResourceUrl(decoded);
    const std::optional<QString> destination = InstallerFile::destination(
        InstallerFile::downloadsFolder(), HomeManger::shared().newVersionName, url ? url->toString() : QString());
    downloadTimer_.start(kWatchdogInterval, true, [this] { downloadFailed(); });
    isDownloadProgress_ = false;

    if (!url || !destination) {
        LC_LOG_WARN("[DownloadSheet] the download link is not an http or https address, or has no place to go");
        MainQueue::async([self = QPointer<DownloadSheet>(this)] {
            if (self)
                self->attemptFailed();
        });
        return;
    }
    destination_ = *destination;
    QDir().mkpath(QFileInfo(destination_).absolutePath());
    delete file_;
    // Written beside the destination and moved over it only once complete and good.
    file_ = new QSaveFile(destination_);
    if (!file_->open(QIODevice::WriteOnly)) {
        LC_LOG_WARN("[DownloadSheet] cannot write {}: {}", destination_, file_->errorString());
        MainQueue::async([self = QPointer<DownloadSheet>(this)] {
            if (self)
                self->attemptFailed();
        });
        return;
    }

    QNetworkRequest request = boardResourceRequest(*url);
    // The watchdog is this download's only time limit: a transfer time-out of the network layer would
    // end a slow but moving attempt before it.
    request.setTransferTimeout(0);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = loader_->get(request);
    request_ = reply;
    // Every byte that arrives is progress, whether or not the network layer reports it yet.
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply != request_ || !file_)
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray chunk = reply->readAll();
        isDownloadProgress_ = true;
        // An error page is read and dropped, never written under the installer's name.
        if (status < 200 || status > 299)
            return;
        if (file_->write(chunk) != chunk.size()) {
            reply->abort();
            return;
        }
        const qint64 total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (total > 0)
            progressIndicator_->setValue(static_cast<int>(kProgressSteps * std::min(file_->pos(), total) / total));
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply != request_)
            return;
        request_.clear();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
            LC_LOG_INFO("[DownloadSheet] download failed: {} (status {})", reply->errorString(), status);
            attemptFailed();
            return;
        }
        if (file_->pos() + reply->bytesAvailable() == 0) {
            LC_LOG_INFO("[DownloadSheet] download failed: the answer was empty");
            attemptFailed();
            return;
        }
        const QByteArray rest = reply->readAll();
        if (file_->write(rest) != rest.size() || !file_->commit()) {
            LC_LOG_WARN("[DownloadSheet] cannot save {}: {}", destination_, file_->errorString());
            delete file_;
            file_ = nullptr;
            attemptFailed();
            return;
        }
        delete file_;
        file_ = nullptr;
        attemptSucceeded();
    });
}

void DownloadSheet::downloadFailed()
{
    if (isDownloadProgress_) {
        isDownloadProgress_ = false;
        return;
    }
    if (request_) {
        LC_LOG_INFO("[DownloadSheet] no progress for {} s: the attempt is dropped", kWatchdogInterval.count() / 1000);
        request_->abort();
    }
}

void DownloadSheet::attemptFailed()
{
    if (file_) {
        file_->cancelWriting();
        delete file_;
        file_ = nullptr;
    }
    isDownloadProgress_ = false;
    HomeManger& home = HomeManger::shared();
    if (home.newWWVersionRetryTime == home.newCNVersionRetryTime)
        ++home.newWWVersionRetryTime;
    else
        ++home.newCNVersionRetryTime;
    checkOTA();
}

void DownloadSheet::attemptSucceeded()
{
    downloadTimer_.stop();
    LC_LOG_INFO("[DownloadSheet] installer saved: {}", destination_);
    if (const auto& revealer = UpdateEnvironment::shared().revealer)
        revealer->revealFile(destination_);
    MainQueue::async([self = QPointer<DownloadSheet>(this)] {
        if (!self)
            return;
        self->end(ConfirmType::close);
        UpdateEnvironment::shared().terminate();
    });
}

void DownloadSheet::giveUp()
{
    downloadTimer_.stop();
    end(ConfirmType::dismiss);
    UpdateEnvironment::shared().settleConnectionAttempt();
    MainQueue::async([] {
        UpdateEnvironment::shared().showAlert(QString(), update::localized("DownloadFailedDescription"),
                                              AlertType::confirm, RequestType::downloadOTAFailed);
    });
}

void DownloadSheet::end(ConfirmType type)
{
    if (hasEnded())
        return;
    confirmType_ = type;
    dismiss(static_cast<int>(type));
}

void DownloadSheet::reject()
{
    // The sheet has no buttons: Escape does not end a download.
}

} // namespace lc
