#include "platform/capture/ScreenSource.h"

#include "platform/capture/FakeScreenSource.h"
#include "platform/capture/PortalScreenSource.h"
#include "platform/capture/X11ScreenSource.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QGuiApplication>

#include <mutex>

namespace lc {
namespace {

std::mutex makerMutex;
ScreenSource::Maker installedMaker;

QString chosenBackend()
{
    const QByteArray forced = qgetenv("LC_SCREEN_SOURCE");
    if (!forced.isEmpty())
        return QString::fromUtf8(forced);
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland")
        return QStringLiteral("portal");
    return QStringLiteral("x11");
}

} // namespace

void CaptureStream::complete(Completion completion, std::optional<CaptureError> error)
{
    MainQueue::async([completion = std::move(completion), error = std::move(error)] {
        if (completion)
            completion(error);
    });
}

void ScreenSource::setMaker(Maker maker)
{
    std::lock_guard lock(makerMutex);
    installedMaker = std::move(maker);
}

std::shared_ptr<ScreenSource> ScreenSource::create()
{
    {
        std::lock_guard lock(makerMutex);
        if (installedMaker)
            return installedMaker();
    }
    const QString backend = chosenBackend();
    std::shared_ptr<ScreenSource> source;
    if (backend == QLatin1String("portal")) {
        source = std::make_shared<PortalScreenSource>();
        LC_LOG_INFO("[Capture] Wayland session: screens through the ScreenCast portal and PipeWire");
    } else if (backend == QLatin1String("fake")) {
        source = std::make_shared<FakeScreenSource>();
        LC_LOG_INFO("[Capture] synthetic screens (LC_SCREEN_SOURCE=fake)");
    } else {
        source = std::make_shared<X11ScreenSource>();
        LC_LOG_INFO("[Capture] X11 session: screens through XRandR, XShm and XComposite");
    }
    return source;
}

QString ScreenSource::ownBundleIdentifier() const
{
    QString id = QGuiApplication::desktopFileName();
    if (id.isEmpty())
        id = QStringLiteral("lumacaster2");
    return id.endsWith(QLatin1String(".desktop")) ? id : id + QStringLiteral(".desktop");
}

QString ScreenSource::virtualDisplayUnavailableReason() const
{
    return QStringLiteral("This desktop offers no way to add a monitor.");
}

void ScreenSource::checkVirtualDisplay(std::function<void(QString reason)> answer)
{
    MainQueue::async([answer = std::move(answer), reason = virtualDisplayUnavailableReason()] { answer(reason); });
}

std::unique_ptr<VirtualDisplay> ScreenSource::createVirtualDisplay(const VirtualDisplayDescriptor&, QString* reason)
{
    if (reason)
        *reason = virtualDisplayUnavailableReason();
    return nullptr;
}

int ScreenSource::removeStaleVirtualDisplays(const QString&)
{
    return 0;
}

void ScreenSource::takePictures(std::vector<CaptureDisplay> displays, std::vector<CaptureWindow> windows, QSize,
                                PicturesCompletion completion)
{
    MainQueue::async([completion = std::move(completion), displayCount = displays.size(), windowCount = windows.size()] {
        completion(std::vector<QImage>(displayCount), std::vector<QImage>(windowCount));
    });
}

} // namespace lc
