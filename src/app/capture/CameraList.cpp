#include "app/capture/CameraList.h"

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

} // namespace lc
