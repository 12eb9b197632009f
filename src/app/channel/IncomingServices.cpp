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

// Parts of the application that are not in this build yet say so once instead of failing silently.
void notBuiltYet(const char* what)
{
    static std::mutex mutex;
    static QSet<QString> reported;
    std::lock_guard lock(mutex);
    if (reported.contains(QLatin1String(what)))
        return;
    reported.insert(QLatin1String(what));
    LC_LOG_WARN("[SocketManager] {} is not part of this build yet", what);
}

} // namespace

void postNotification(const char* name, const QVariantMap& userInfo)
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name), userInfo);
}

IncomingServices IncomingServices::applicationDefaults()
{
    IncomingServices services;
    services.sendClientInfo = [] { notBuiltYet("the client description"); };
    services.sessionIdentifier = [] { return lc::sessionIdentifier(); };
    services.showPasswordSheet = [] { notBuiltYet("the password sheet"); };
    services.showAskPermission = [] { notBuiltYet("the ask-permission sheet"); };
    services.showAskCastPermission = [] { notBuiltYet("the cast-permission sheet"); };
    services.showClearAnnotationAlert = [] { notBuiltYet("the clear-annotation alert"); };
    services.showDownloadMediaFailedAlert = [] { notBuiltYet("the download-failed alert"); };
    services.checkMatchCode = [](qint64) { notBuiltYet("the update alert"); };
    services.downloadScreenshot = [](const QString& url) { HomeManger::shared().downloadScreenshot(url); };
    services.showToast = [](const QString& text) { HomeManger::showToast(text); };
    services.cancelAllDownloads = [] { notBuiltYet("the download manager"); };
    services.isBYOMRunning = [] { return false; };
    services.stopBYOM = [] { notBuiltYet("BYOM"); };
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
