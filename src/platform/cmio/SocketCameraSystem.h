#pragma once

// The camera framework's client side across processes: talks to the provider over the camera socket.
// Calls block until the provider answers (or a time limit passes). A call made while not connected
// connects first; when the provider goes away, queues close and calls fail until it is back.
//
// Frames are sent by reference: the first frame of a memory block passes the block's descriptor, later
// ones only its number. A frame stays referenced here until the provider has let go of it, so a pool
// never hands out a buffer the provider still reads.

#include "platform/cmio/CameraSystem.h"

#include <QJsonObject>
#include <QString>

#include <chrono>
#include <memory>
#include <mutex>

namespace lc::cmio {

class SocketCameraSystem final : public CameraSystem {
public:
    // Frames one connection may have at the provider at once.
    static constexpr int kMaxFramesInFlight = 64;

    explicit SocketCameraSystem(QString socketPath = {}, std::chrono::milliseconds replyTimeout = std::chrono::seconds(2));
    ~SocketCameraSystem() override;
    SocketCameraSystem(const SocketCameraSystem&) = delete;
    SocketCameraSystem& operator=(const SocketCameraSystem&) = delete;

    // Connects now (the calls below also do it on demand); false (and `error`) when the provider is not there.
    bool connect(QString* error = nullptr);
    void disconnect();
    bool isConnected() const;

    std::vector<CameraObjectId> devices() override;
    std::optional<std::string> deviceName(CameraObjectId device) override;
    std::optional<std::string> deviceUID(CameraObjectId device) override;
    std::vector<CameraObjectId> streams(CameraObjectId device) override;
    bool hasProperty(CameraObjectId object, const PropertyAddress& address) override;
    bool isPropertySettable(CameraObjectId object, const PropertyAddress& address) override;
    CameraStatus getProperty(CameraObjectId object, const PropertyAddress& address, PropertyValue* value) override;
    CameraStatus setProperty(CameraObjectId object, const PropertyAddress& address, const PropertyValue& value) override;
    // Sink streams only: a source stream is read through PipeWire, not over this socket.
    std::shared_ptr<StreamBufferQueue> copyBufferQueue(CameraObjectId stream, CameraStatus* status = nullptr) override;
    CameraStatus startStream(CameraObjectId device, CameraObjectId stream) override;
    CameraStatus stopStream(CameraObjectId device, CameraObjectId stream) override;
    std::optional<bool> isStreamRunningSomewhere(CameraObjectId stream) override;

    // Frames sent and not yet released by the provider (benchmarks and tests wait on it).
    int framesInFlight() const;

private:
    class Connection;
    struct Device {
        CameraObjectId id = 0;
        std::string name;
        std::string uid;
        std::vector<CameraObjectId> streams;
    };

    std::shared_ptr<Connection> connection(QString* error = nullptr);
    std::optional<QJsonObject> request(QJsonObject message);
    std::optional<Device> device(CameraObjectId id);

    const QString socketPath_;
    const std::chrono::milliseconds replyTimeout_;
    mutable std::mutex mutex_;
    std::shared_ptr<Connection> connection_;
    std::vector<Device> devices_;
};

} // namespace lc::cmio
