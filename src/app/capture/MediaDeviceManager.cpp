#include "app/capture/MediaDeviceManager.h"

#include "app/capture/CameraList.h"
#include "app/core/HomeManger.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <QPointer>

namespace lc {

MediaDeviceManager::MediaDeviceManager(DeviceLister lister) : lister_(std::move(lister))
{
    if (!lister_)
        lister_ = [] { return CameraDevices::list(); };
    setupVideoDeviceMonitoring();
}

MediaDeviceManager::~MediaDeviceManager() = default;

void MediaDeviceManager::setupVideoDeviceMonitoring()
{
    if (watch_)
        return;
    QPointer<MediaDeviceManager> self(this);
    watch_ = std::make_unique<CameraDeviceWatch>([self](const CameraDevice&, bool connected) {
        MainQueue::async([self, connected] {
            LC_LOG_INFO("[MediaDeviceManager] {}", connected ? "Video device connected." : "Video device Disconnected.");
            if (self && self->isObserving())
                self->checkVideoDeviceExist();
        });
    });
}

void MediaDeviceManager::stopObserving()
{
    watch_.reset();
}

void MediaDeviceManager::checkVideoDeviceExist()
{
    const std::vector<CameraDevice> devices = lister_();
    if (devices.empty())
        return;
    HomeManger& home = HomeManger::shared();
    const CameraListing listing = CameraListing::of(devices, home.selectedCameraName);
    for (const QString& name : listing.names)
        LC_LOG_INFO("[MediaDeviceManager] Camera Device = {}", name.toStdString());
    home.cameraListArray = listing.names;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    if (!listing.selectedFound)
        center.post(QString::fromLatin1(kCameraNotExist));
    center.post(QString::fromLatin1(kUpdateCameraList));
}

} // namespace lc
