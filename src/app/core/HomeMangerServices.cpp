// Operations of the state store that several windows share: the sleep assertion, the end of a
// session, the board screenshot, the first-launch check, the close wait and the shared-media index.

#include "app/core/HomeManger.h"

#include "app/core/AudioDriverFiles.h"
#include "app/core/BoardRequests.h"
#include "app/core/BoardValues.h"
#include "app/core/ImageHelpers.h"
#include "app/core/Localization.h"
#include "app/core/SettingsKeys.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PrivateFiles.h"
#include "platform/system/SleepInhibitor.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>

#include <charconv>
#include <mutex>
#include <chrono>

namespace lc {

namespace {

constexpr const char* kSaveScreenshotDescription = "SaveScreenshotDescription";
constexpr const char* kSaveScreenshotFailDescription = "SaveScreenshotFailDescription";
constexpr const char* kFirstLaunchDateFormat = "yyyy-MM-dd HH:mm:ss";

QNetworkAccessManager& network()
{
    static QNetworkAccessManager* manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

// Milliseconds since 1970 as the shortest decimal that reads back to the same double, always with a
// fractional part ("1700000000000.0"), so that two saves in one millisecond differ when they can.
QString millisecondsName()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const double ms = std::chrono::duration<double>(now).count() * 1000.0;
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, ms, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return QStringLiteral("IFP_") + text + QStringLiteral(".png");
}

void screenshotEnded(bool saved)
{
    HomeManger::shared().isSavingScreenshot = false;
    NotificationCenter::defaultCenter().post(HomeManger::kScreenshotSavedNotification);
    HomeManger::showToast(
        Localization::localized(saved ? kSaveScreenshotDescription : kSaveScreenshotFailDescription));
}

} // namespace

namespace {

std::mutex toastPresenterMutex;
HomeManger::ToastPresenter toastPresenter;

} // namespace

void HomeManger::setToastPresenter(ToastPresenter presenter)
{
    std::lock_guard lock(toastPresenterMutex);
    toastPresenter = std::move(presenter);
}

void HomeManger::showToast(const QString& text)
{
    ToastPresenter presenter;
    {
        std::lock_guard lock(toastPresenterMutex);
        presenter = toastPresenter;
    }
    if (presenter)
        presenter(text);
    else
        LC_LOG_INFO("[HomeManger] toast without a presenter: {}", text);
}

void HomeManger::showToastWindow(const QString& text)
{
    showToast(text);
}

void HomeManger::preventSleep(const QString& reason)
{
    LC_ASSERT_MAIN_THREAD();
    if (isBlockingSleep)
        return;
    isBlockingSleep = SleepInhibitor::shared().createNoDisplaySleepAssertion(reason, noSleepAssertionID);
}

void HomeManger::allowSleep()
{
    LC_ASSERT_MAIN_THREAD();
    if (!isBlockingSleep)
        return;
    // A failed creation holds nothing to release.
    if (*isBlockingSleep == SleepInhibitor::kSuccess)
        SleepInhibitor::shared().releaseAssertion(noSleepAssertionID);
    isBlockingSleep.reset();
}

void HomeManger::resetHostState()
{
    LC_ASSERT_MAIN_THREAD();
    isHost = false;
    mirrorConfirm = false;
    connectionWindow = false;
    orvi = true;
    isRestrictedUser = false;
    isMirrorConfirmEnable = true;
    isConnectionWindowEnable = true;
    isSynchronizationEnable = true;
    isAnnotationEnable = false;
    isTouchEnable = false;
    isVisible = true;
    isDoNotDisturbEnable = false;

    needWaitClose = false;
    needWaitReady = false;

    activeFeature = FeatureCategory::none;

    screenshotTimer.reset();
    if (isSavingScreenshot) {
        screenshotCallbackId += 1; // a late answer to the pending request is now stale
        screenshotEnded(false);
    }
}

bool HomeManger::beginScreenshot()
{
    LC_ASSERT_MAIN_THREAD();
    if (isSavingScreenshot)
        return false;
    isSavingScreenshot = true;
    const qint64 asked = screenshotCallbackId;
    screenshotTimer = std::make_unique<Timer>();
    screenshotTimer->start(kScreenshotAnswerTimeout, false, [this, asked] {
        const std::unique_ptr<Timer> fired = std::move(screenshotTimer);
        // Answered meanwhile (the answer moves the callback id on): the download has its own limits.
        if (!isSavingScreenshot || screenshotCallbackId != asked)
            return;
        LC_LOG_WARN("[HomeManger] the board did not answer the screenshot request");
        screenshotCallbackId += 1;
        screenshotEnded(false);
    });
    return true;
}

void HomeManger::downloadScreenshot(const QString& url)
{
    LC_ASSERT_MAIN_THREAD();
    const BoardHosts board = BoardHosts::connectedBoard();
    const std::optional<QUrl> address = boardResourceUrl(url, board);
    if (!address) {
        MainQueue::async([] { HomeManger::shared().saveScreenshot(QByteArray()); });
        return;
    }
    QNetworkReply* reply = getFromBoard(network(), boardResourceRequest(*address), board, kBoardScreenshotBytes);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply] {
        reply->deleteLater();
        HomeManger& store = HomeManger::shared();
        if (!store.isSavingScreenshot)
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool failed = reply->error() != QNetworkReply::NoError || (status != 0 && (status < 200 || status > 299));
        // A failed request leaves no picture to make, which ends as a failed save.
        const QByteArray body = failed ? QByteArray() : reply->readAll();
        if (failed)
            LC_LOG_WARN("[HomeManger] screenshot download failed: {}", reply->errorString());
        MainQueue::async([body] { HomeManger::shared().saveScreenshot(body); });
    });
}

void HomeManger::saveScreenshot(const QByteArray& body)
{
    LC_ASSERT_MAIN_THREAD();
    const QImage image = QImage::fromData(body);
    if (image.isNull()) {
        screenshotEnded(false);
        return;
    }
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (downloads.isEmpty() || !PrivateFiles::makeFolder(downloads)) {
        LC_LOG_ERROR("[HomeManger] no Downloads folder for the screenshot");
        screenshotEnded(false);
        return;
    }
    const bool saved = pngWrite(image, QDir(downloads).filePath(millisecondsName()), WriteOption::WithoutOverwriting);
    screenshotEnded(saved);
}

void HomeManger::checkFirstlaunch()
{
    LC_ASSERT_MAIN_THREAD();
    const QString path = speakersDriverPath.isEmpty() ? AudioDriverFiles::speakersPath() : speakersDriverPath;
    const QFileInfo driver(path);
    if (path.isEmpty() || !driver.exists()) {
        LC_LOG_INFO("[HomeManger] no speakers driver at '{}': the first-launch check is skipped", path);
        return;
    }
    // Not every Linux file system records a birth time; the last change of the installed file then
    // stands for it.
    QDateTime created = driver.birthTime();
    if (!created.isValid())
        created = driver.lastModified();
    if (!created.isValid())
        return;
    const QString infoDate = created.toString(QString::fromLatin1(kFirstLaunchDateFormat));
    const QString stored = firstLaunchDate();
    LC_LOG_INFO("[HomeManger] firstLaunchDate = {}", stored);
    LC_LOG_INFO("[HomeManger] infoDate = {}", infoDate);
    if (!stored.isEmpty() && stored == infoDate)
        return;
    // One save: a first start writes its settings once, and a kill cannot leave the date without the reset.
    storage().set(QJsonObject{{settings::kConnectHistoryArray, QJsonArray()},
                              {settings::kFavoriteListArray, QJsonArray()},
                              {settings::kSkipVersion, 0},
                              {settings::kFirstLaunchDate, infoDate}});
}

void HomeManger::startWebRTCTimer()
{
    LC_ASSERT_MAIN_THREAD();
    if (timeoutTimer)
        timeoutTimer->stop();
    timeoutTimer = std::make_unique<Timer>();
    timeoutTimer->start(kWebRTCCloseTimeout, false, [this] {
        // Dropped at the end of this step; the clock no longer needs the timer object.
        const std::unique_ptr<Timer> fired = std::move(timeoutTimer);
        LC_LOG_DEBUG("[Category] timeout needWaitClose = false");
        needWaitClose = false;
        NotificationCenter::defaultCenter().post(kWebRTCCloseTimeoutNotification);
    });
}

QList<Media> HomeManger::selectedMedia() const
{
    QList<Media> selected;
    for (const Media& media : mediaListArray)
        if (selectedIDs.contains(media.identityKey()))
            selected.append(media);
    return selected;
}

void HomeManger::rebuildMediaIndex()
{
    LC_ASSERT_MAIN_THREAD();
    // With two items of one key, the first position is kept: it is the one the list shows first.
    QHash<QString, qint64> firstWins;
    for (qint64 position = mediaListArray.size() - 1; position >= 0; --position)
        firstWins.insert(mediaListArray[position].identityKey(), position);
    indexByID = firstWins;
}

} // namespace lc
