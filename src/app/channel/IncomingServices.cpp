#include "app/channel/IncomingServices.h"

#include "app/channel/KeyboardManger.h"
#include "app/channel/ReverseControl.h"
#include "app/core/HomeManger.h"
#include "app/core/SessionIdentifier.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <QSet>

#include <mutex>

namespace lc {

namespace {

// Services the shell has not wired (a test that leaves them out) say so once instead of failing silently.
void notWired(const char* what)
{
    static std::mutex mutex;
    static QSet<QString> reported;
    std::lock_guard lock(mutex);
    if (reported.contains(QLatin1String(what)))
        return;
    reported.insert(QLatin1String(what));
    LC_LOG_WARN("[SocketManager] {} is not wired", what);
}

} // namespace

void postNotification(const char* name, const QVariantMap& userInfo)
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name), userInfo);
}

IncomingServices IncomingServices::applicationDefaults()
{
    IncomingServices services;
    services.sendClientInfo = [] { notWired("the client description"); };
    services.sessionIdentifier = [] { return lc::sessionIdentifier(); };
    services.showPasswordSheet = [] { notWired("the password sheet"); };
    services.showAskPermission = [] { notWired("the ask-permission sheet"); };
    services.showAskCastPermission = [] { notWired("the cast-permission sheet"); };
    services.showClearAnnotationAlert = [] { notWired("the clear-annotation alert"); };
    services.showDownloadMediaFailedAlert = [] { notWired("the download-failed alert"); };
    services.checkMatchCode = [](qint64) { notWired("the update alert"); };
    services.downloadScreenshot = [](const QString& url) { HomeManger::shared().downloadScreenshot(url); };
    services.showToast = [](const QString& text) { HomeManger::showToast(text); };
    services.cancelAllDownloads = [] { notWired("the download manager"); };
    services.isBYOMRunning = [] { return false; };
    services.stopBYOM = [] { notWired("BYOM"); };
    services.captureParameters = [] {
        return CaptureParameters{captureScale.load(), captureFPS.load(), maximumBitrate.load(), minimumBitrate.load()};
    };
    services.setCaptureParameters = [](const CaptureParameters& parameters) {
        captureScale = parameters.scale;
        captureFPS = parameters.fps;
        maximumBitrate = parameters.maximumBitrate;
        minimumBitrate = parameters.minimumBitrate;
    };
    services.setHostAudioEnabled = [](bool enabled) { isHostAudioEnabled = enabled; };
    services.isReverseControlActive = [] { return lc::isReverseControlActive(); };
    services.keySimulator = &KeyboardManger::shared();
    return services;
}

} // namespace lc
