#pragma once

// Follows cameras being plugged in and unplugged while a camera cast runs. After every change it
// rebuilds HomeManger's cameraListArray (CameraListing: this program's own virtual camera left out) and
// posts "cameraNotExist" when no camera carries selectedCameraName any more, then "updateCameraList".
// With no camera at all it changes and posts nothing. It never writes selectedCameraName. Changes are
// seen on the watch's thread and handled on the main thread; nothing is reported once it is stopped or
// destroyed.

#include "app/capture/CameraList.h"
#include "platform/capture/CameraDevices.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace lc {

class MediaDeviceManager : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kCameraNotExist = "cameraNotExist";
    static constexpr const char* kUpdateCameraList = CameraListing::kUpdateCameraList;

    // Where the cameras come from; the device monitor unless a test gives its own list.
    using DeviceLister = std::function<std::vector<CameraDevice>()>;

    explicit MediaDeviceManager(DeviceLister lister = {});
    ~MediaDeviceManager() override;

    void setupVideoDeviceMonitoring();
    void checkVideoDeviceExist();
    // The device observers end (the window closes); the manager stays.
    void stopObserving();
    bool isObserving() const { return watch_ != nullptr; }

private:
    DeviceLister lister_;
    std::unique_ptr<CameraDeviceWatch> watch_;
};

} // namespace lc
