#include "app/capture/CameraList.h"

#include "app/core/HomeManger.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

namespace lc {

CameraListing CameraListing::of(const std::vector<CameraDevice>& devices, const QString& selectedName)
{
    CameraListing listing;
    for (const CameraDevice& device : devices) {
        if (device.name == QLatin1String(kOwnCameraName))
            continue;
        // The first camera offered, unless one carries the chosen name (the last such wins).
        if (!listing.capture)
            listing.capture = device;
        if (device.name == selectedName) {
            listing.selectedFound = true;
            listing.capture = device;
        }
        listing.names.append(device.name);
    }
    return listing;
}

std::optional<CameraDevice> cameraForCapture()
{
    HomeManger& home = HomeManger::shared();
    const CameraListing listing = CameraListing::of(CameraDevices::list(), home.selectedCameraName);
    if (!listing.capture)
        return std::nullopt;
    home.cameraListArray = listing.names;
    if (home.selectedCameraName != listing.capture->name) {
        if (!home.selectedCameraName.isEmpty())
            LC_LOG_INFO("[CameraList] {} is gone: {} is cast instead", home.selectedCameraName.toStdString(),
                        listing.capture->name.toStdString());
        home.selectedCameraName = listing.capture->name;
    }
    NotificationCenter::defaultCenter().post(QString::fromLatin1(CameraListing::kUpdateCameraList));
    return listing.capture;
}

} // namespace lc
