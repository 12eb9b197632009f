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
    // Posted (no user info) whenever HomeManger's camera list was made anew.
    static constexpr const char* kUpdateCameraList = "updateCameraList";

    // The names offered, in device order; two cameras of one name are both listed.
    QStringList names;
    // Whether a camera carries the chosen name (case-sensitive).
    bool selectedFound = false;
    // What a capture opens: the last camera of the chosen name, else the first camera offered; none when
    // only the virtual camera (or nothing) is plugged in.
    std::optional<CameraDevice> capture;

    static CameraListing of(const std::vector<CameraDevice>& devices, const QString& selectedName);
};

// The camera a capture opens now (CameraListing over the desktop's cameras), with HomeManger's camera list
// brought up to date and "updateCameraList" posted. The choice follows the camera captured: when the
// chosen one is gone, the first camera offered becomes the choice, so that the window shows what is cast
// and a camera plugged in later is not taken for the lost one. None, and nothing changed, without a
// camera. Main thread.
std::optional<CameraDevice> cameraForCapture();

} // namespace lc
