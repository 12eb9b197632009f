#pragma once

// A client of a provider running in the same process: the test double of the camera framework. It goes
// through ExtensionFramework exactly as the socket transport does, and it can also read a source stream
// (frames land in the queue from copyBufferQueue() while this client has the stream started), which is
// what a meeting program does.

#include "platform/cmio/CameraSystem.h"
#include "platform/cmio/ExtensionFramework.h"

#include <map>
#include <mutex>

namespace lc::cmio {

class InProcessCameraSystem final : public CameraSystem {
public:
    // Connects at once; isConnected() tells whether the provider accepted.
    explicit InProcessCameraSystem(ExtensionFramework& framework, std::string name = "in-process client",
        int sourceQueueCapacity = 64);
    ~InProcessCameraSystem() override;

    bool isConnected() const { return client_ != nullptr; }
    const ClientRef& client() const { return client_; }
    // Leaves the framework as a client that went away would.
    void disconnect();

    std::vector<CameraObjectId> devices() override;
    std::optional<std::string> deviceName(CameraObjectId device) override;
    std::optional<std::string> deviceUID(CameraObjectId device) override;
    std::vector<CameraObjectId> streams(CameraObjectId device) override;
    bool hasProperty(CameraObjectId object, const PropertyAddress& address) override;
    bool isPropertySettable(CameraObjectId object, const PropertyAddress& address) override;
    CameraStatus getProperty(CameraObjectId object, const PropertyAddress& address, PropertyValue* value) override;
    CameraStatus setProperty(CameraObjectId object, const PropertyAddress& address, const PropertyValue& value) override;
    std::shared_ptr<StreamBufferQueue> copyBufferQueue(CameraObjectId stream, CameraStatus* status = nullptr) override;
    CameraStatus startStream(CameraObjectId device, CameraObjectId stream) override;
    CameraStatus stopStream(CameraObjectId device, CameraObjectId stream) override;
    std::optional<bool> isStreamRunningSomewhere(CameraObjectId stream) override;

private:
    class SourceReader;
    std::optional<ExtensionFramework::DeviceInfo> device(CameraObjectId id);

    ExtensionFramework& framework_;
    ClientRef client_;
    const int sourceQueueCapacity_;
    std::mutex mutex_;
    std::map<CameraObjectId, std::shared_ptr<StreamBufferQueue>> queues_;
    std::map<CameraObjectId, std::shared_ptr<SourceReader>> readers_;
};

} // namespace lc::cmio
