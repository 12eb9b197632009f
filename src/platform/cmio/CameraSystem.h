#pragma once

// The client side of the camera framework, as an application uses it: list the devices and their streams,
// read and write properties by address, get a stream's buffer queue, start and stop streams.
// Back ends: SocketCameraSystem (the provider process over its socket) and InProcessCameraSystem (a
// provider in the same process; the test double).

#include "platform/cmio/CameraStatus.h"
#include "platform/cmio/ExtensionProperty.h"
#include "platform/cmio/StreamBufferQueue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lc::cmio {

using CameraObjectId = std::uint32_t;

class CameraSystem {
public:
    virtual ~CameraSystem() = default;

    // Devices in the provider's order; empty when no provider answers.
    virtual std::vector<CameraObjectId> devices() = 0;
    virtual std::optional<std::string> deviceName(CameraObjectId device) = 0;
    // The device's unique id: a new one every time the provider starts.
    virtual std::optional<std::string> deviceUID(CameraObjectId device) = 0;
    // Streams in the device's order.
    virtual std::vector<CameraObjectId> streams(CameraObjectId device) = 0;

    virtual bool hasProperty(CameraObjectId object, const PropertyAddress& address) = 0;
    virtual bool isPropertySettable(CameraObjectId object, const PropertyAddress& address) = 0;
    virtual CameraStatus getProperty(CameraObjectId object, const PropertyAddress& address, PropertyValue* value) = 0;
    virtual CameraStatus setProperty(CameraObjectId object, const PropertyAddress& address, const PropertyValue& value) = 0;

    // The client's queue of a stream (one per stream and client; asking again gives the same queue).
    virtual std::shared_ptr<StreamBufferQueue> copyBufferQueue(CameraObjectId stream, CameraStatus* status = nullptr) = 0;
    virtual CameraStatus startStream(CameraObjectId device, CameraObjectId stream) = 0;
    virtual CameraStatus stopStream(CameraObjectId device, CameraObjectId stream) = 0;
    // Whether any client of the provider has the stream running.
    virtual std::optional<bool> isStreamRunningSomewhere(CameraObjectId stream) = 0;
};

} // namespace lc::cmio
