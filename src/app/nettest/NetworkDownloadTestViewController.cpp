#include "app/nettest/NetworkDownloadTestViewController.h"

#include "app/core/BoardRequests.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/nettest/NetworkPortTestViewController.h"
#include "app/nettest/NetworkScanViewController.h"
#include "app/nettest/NetworkTestManger.h"
#include "app/ui/Palette.h"
#include "app/ui/PageScroller.h"
#include "platform/foundation/Log.h"

#include <QScrollArea>
#include <QDir>
#include <QLabel>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace lc {

namespace {

QLabel* makeRowLabel(QWidget* parent, const QString& text, const QColor& color, Qt::Alignment alignment)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(alignment | Qt::AlignVCenter);
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, color);
    label->setPalette(colors);
    return label;
}

QString speedText(double speed) { return QString::asprintf("%.2f Mbps", speed); }

bool isSuccessStatus(const QNetworkReply& reply)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status < 300;
}

} // namespace

NetworkDownloadTestView::NetworkDownloadTestView(QWidget* parent)
    : NetworkTestStepView(QStringLiteral("NetworkScanStep2Title"), true, parent),
      titleText_(makeRowLabel(this, Localization::localized(QStringLiteral("NetworkTestSpeedTestTitlte")), Qt::white,
                              Qt::AlignLeft)),
      descriptionText_(makeRowLabel(this, Localization::localized(QStringLiteral("NetworkTestNetworkSpeed")),
                                    colorWithHex(u"FFFFFF", 0.3), Qt::AlignLeft)),
      resultText_(makeRowLabel(this, QString(), colorWithHex(u"FFFFFF", 0.3), Qt::AlignRight))
{
}

void NetworkDownloadTestView::layoutContent()
{
    const int rowWidth = width() - 2 * kMargin;
    const int titleTop = contentTop() + 20;
    titleText_->setGeometry(kMargin, titleTop, rowWidth, 20);
    descriptionText_->setGeometry(kMargin, titleTop + 40, rowWidth - 100, 20);
    resultText_->setGeometry(width() - kMargin - 100, titleTop + 40, 100, 20);
}

NetworkDownloadTestViewController::NetworkDownloadTestViewController(QWidget* parent)
    : NetworkTestPage(QStringLiteral("NetworkScaningTitle"), parent),
      networkDownloadTestView_(new NetworkDownloadTestView(this)), network_(new QNetworkAccessManager(this))
{
    setObjectName(QStringLiteral("NetworkDownloadTestViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // On a screen with less free height than the page, the page scrolls under the toolbar.
    layout->addWidget(makePageScroller(networkDownloadTestView_, kViewHeight, this));
    networkDownloadTestView_->setDelegate(this);
}

NetworkDownloadTestViewController::~NetworkDownloadTestViewController()
{
    finished_ = true;
    if (request_)
        request_->abort();
    delete file_;
}

double NetworkDownloadTestViewController::speedMbps(qint64 bytes, double elapsedSeconds)
{
    if (elapsedSeconds <= 0)
        return 0.0;
    return static_cast<double>(bytes) / elapsedSeconds * (1.0 / 1048576.0) * 8.0;
}

QList<NetworkTestResult> NetworkDownloadTestViewController::rows(bool succeeded, double speed)
{
    return {
        NetworkTestResult::separator(),
        NetworkTestResult::heading(Localization::localized(QStringLiteral("NetworkTestSpeedTestTitlte"))),
        NetworkTestResult::outcome(Localization::localized(QStringLiteral("NetworkTestNetworkSpeed")),
                                   succeeded && speed >= kSpeedLimitMbps, speedText(speed)),
    };
}

void NetworkDownloadTestViewController::viewDidAppear()
{
    networkDownloadTestView_->loadingImage()->startRotationAnimation();
    if (started_)
        return;
    started_ = true;
    getDownloadURL();
}

void NetworkDownloadTestViewController::getDownloadURL()
{
    const QString text =
        QStringLiteral("http://%1:%2/getuuid").arg(HomeManger::shared().networkTestIP).arg(kHttpPort);
    const BoardHosts board(QHostAddress(HomeManger::shared().networkTestIP));
    const auto url = boardResourceUrl(text, board);
    if (!url) {
        downloadDidFinish(false);
        return;
    }
    QNetworkReply* reply = getFromBoard(*network_, boardResourceRequest(*url), board, kIdentifierLimitBytes);
    request_ = reply;
    QObject::connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (finished_)
            return;
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString identifier = decoder.decode(reply->readAll());
        if (reply->error() != QNetworkReply::NoError || passedLimit(*reply) || !isSuccessStatus(*reply)
            || decoder.hasError()) {
            LC_LOG_ERROR("[NetworkDownloadTest] no test identifier: {}", reply->errorString());
            downloadDidFinish(false);
            return;
        }
        LC_LOG_INFO("[NetworkDownloadTest] DownloadURL uuid : {}", identifier);
        downloadFile(QStringLiteral("http://%1:%2/android?uuid=").arg(HomeManger::shared().networkTestIP).arg(kHttpPort) +
                     identifier);
    });
}

void NetworkDownloadTestViewController::downloadFile(const QString& urlText)
{
    QString folder = NetworkTestManger::environment().downloadFolder;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The identifier is the board's: percent escapes in it are decoded, and a text that is then no URL
    // (a blank, a line end) fails the download.
    const QString decoded = QUrl::fromPercentEncoding(urlText.toUtf8());
    const QUrl strict(decoded, QUrl::StrictMode);
    const BoardHosts board(QHostAddress(HomeManger::shared().networkTestIP));
    const auto url = strict.isValid() ? boardResourceUrl(decoded, board) : std::nullopt;
    if (folder.isEmpty() || !QDir().mkpath(folder) || !url) {
        downloadDidFinish(false);
        return;
    }
    delete file_;
    file_ = new QSaveFile(QDir(folder).filePath(QLatin1String(kTestFileName)));
    if (!file_->open(QIODevice::WriteOnly)) {
        LC_LOG_ERROR("[NetworkDownloadTest] cannot write the test file: {}", file_->errorString());
        downloadDidFinish(false);
        return;
    }
    latestSpeed_ = 0.0;
    written_ = 0;
    tooLarge_ = false;
    writeFailed_ = false;
    startTime_.start();
    // The limit is the most that is written: a test file of exactly that size is kept, whether or not
    // the board says its size. One that says it is larger is refused as its headers come; one that only
    // turns out larger is refused as it passes the limit.
    const qint64 limit = NetworkTestManger::environment().testFileLimitBytes;
    QNetworkReply* reply = getFromBoard(*network_, boardResourceRequest(*url), board, limit);
    request_ = reply;
    const auto keep = [this, reply, limit] {
        if (!file_ || tooLarge_ || writeFailed_)
            return;
        switch (writeReplyToFile(*reply, *file_, limit, written_)) {
        case ReplyWrite::written:
            break;
        case ReplyWrite::tooLarge:
            tooLarge_ = true;
            LC_LOG_ERROR("[NetworkDownloadTest] the test file passes {} bytes: not kept", limit);
            break;
        case ReplyWrite::writeFailed:
            // A test file that is not all on the disk is no measure of the download.
            writeFailed_ = true;
            LC_LOG_ERROR("[NetworkDownloadTest] cannot write the test file: {}", file_->errorString());
            break;
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, this, keep);
    QObject::connect(reply, &QNetworkReply::downloadProgress, this,
                     [this](qint64 received, qint64 total) { downloadProgress(received, total); });
    QObject::connect(reply, &QNetworkReply::finished, this, [this, reply, keep] {
        reply->deleteLater();
        if (finished_)
            return;
        keep();
        const bool succeeded = reply->error() == QNetworkReply::NoError && isSuccessStatus(*reply) && !passedLimit(*reply)
                               && !tooLarge_ && !writeFailed_ && file_ && file_->commit();
        if (!succeeded) {
            LC_LOG_ERROR("[NetworkDownloadTest] download failed: {}", reply->errorString());
            // Nothing of a failed test file stays.
            delete file_;
            file_ = nullptr;
        } else {
            LC_LOG_INFO("[NetworkDownloadTest] download finished");
        }
        downloadDidFinish(succeeded);
    });
}

void NetworkDownloadTestViewController::downloadProgress(qint64 received, qint64 total)
{
    if (finished_ || received <= 0)
        return;
    latestSpeed_ = speedMbps(received, static_cast<double>(startTime_.nsecsElapsed()) / 1e9);
    LC_LOG_DEBUG("[NetworkDownloadTest] megabytesPerSecond: {:f} MB/s", latestSpeed_);
    const int percent = total > 0 ? static_cast<int>(received * 100 / total) : 0;
    networkDownloadTestView_->setProgress(percent);
    networkDownloadTestView_->resultText()->setText(speedText(latestSpeed_));
}

void NetworkDownloadTestViewController::downloadDidFinish(bool succeeded)
{
    if (finished_)
        return;
    finished_ = true;
    const double speed = succeeded ? latestSpeed_ : 0.0;
    NetworkTestManger& manager = NetworkTestManger::shared();
    manager.networkTestDownloadSpeed = speed;
    manager.resultArray += rows(succeeded, speed);
    switchWindowContent(new NetworkPortTestViewController);
}

void NetworkDownloadTestViewController::didSelectStop()
{
    didBackClick();
}

void NetworkDownloadTestViewController::didBackClick()
{
    if (finished_)
        return;
    finished_ = true;
    if (request_)
        request_->abort();
    sendStopDatagram();
    switchWindowContent(new NetworkScanViewController);
}

} // namespace lc
