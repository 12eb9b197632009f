#pragma once

// Publishes a provider's camera to the programs of the desktop: the device's source stream becomes a
// PipeWire camera node, and is also written to a v4l2loopback device with the device's name when there is
// one. Every consumer of the node, and the loopback device while it is open, holds one start of the source
// stream, so the provider's client count is the number of programs reading the camera.

#include "platform/cmio/ExtensionFramework.h"
#include "platform/cmio/PipeWireCameraPublisher.h"
#include "platform/cmio/SourceConsumers.h"
#include "platform/cmio/V4l2LoopbackWriter.h"

#include <QString>

#include <memory>

namespace lc::cmio {

class CameraPublication {
public:
    struct Options {
        std::string deviceName;
        std::string nodeName;
        int width = 1920;
        int height = 1080;
        int framesPerSecond = 30;
    };

    // Without `loopbackDevices` nothing is written to video devices.
    CameraPublication(ExtensionFramework& framework, Options options,
        std::unique_ptr<VideoDeviceDirectory> loopbackDevices, HostClock& clock = HostClock::shared());
    ~CameraPublication();
    CameraPublication(const CameraPublication&) = delete;
    CameraPublication& operator=(const CameraPublication&) = delete;

    // False (and `error`) when the framework has no such device with a source stream.
    bool start(QString* error);
    void stop();

    PipeWireCameraPublisher* pipeWire() const { return publisher_.get(); }
    V4l2LoopbackWriter* loopback() const { return loopback_.get(); }
    SourceConsumers* consumers() const { return consumers_.get(); }

private:
    ExtensionFramework& framework_;
    const Options options_;
    std::unique_ptr<VideoDeviceDirectory> loopbackDevices_;
    HostClock& clock_;
    ObjectId stream_ = 0;
    std::unique_ptr<SourceConsumers> consumers_;
    std::shared_ptr<PipeWireCameraPublisher> publisher_;
    std::shared_ptr<V4l2LoopbackWriter> loopback_;
};

} // namespace lc::cmio
