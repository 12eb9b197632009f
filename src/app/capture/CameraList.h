#pragma once

// The cameras a camera cast offers: every camera in the desktop's order except this program's own
// virtual camera (casting the board's camera back to it makes no sense), which of them carries the
// chosen name, and which one a capture opens. One rule for the camera list, the WebRTC capturer and the
// TCP capture.

#include "platform/capture/CameraDevices.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace lc {

struct CameraListing {
    static constexpr const char* kOwnCameraName = "Lumacaster 2 Camera";

    // The names offered, in device order; two cameras of one name are both listed.
    QStringList names;
    // Whether a camera carries the chosen name (case-sensitive).
    bool selectedFound = false;
    // What a capture opens: the last camera of the chosen name, else the first camera offered; none when
    // only the virtual camera (or nothing) is plugged in.
    std::optional<CameraDevice> capture;

    static CameraListing of(const std::vector<CameraDevice>& devices, const QString& selectedName);
};

} // namespace lc
