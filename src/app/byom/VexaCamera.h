#pragma once

// The application's client of the virtual camera "Lumacaster 2 Camera" that the camera extension
// publishes: it finds the camera and its two streams (the source that meeting programs read, the sink
// this program writes), starts the sink, polls every 2 s whether exactly one program reads the camera,
// and while one does, puts every picture handed to it into the sink's queue (dropping it when the queue
// is full). When the camera is not there, it asks for the extension to be started and tries again.

#include "platform/cmio/CameraSystem.h"
#include "platform/cmio/ImageBufferPool.h"
#include "platform/foundation/Clock.h"
#include "platform/media/PixelBuffer.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace lc {

class VexaCamera : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kCameraName = "Lumacaster 2 Camera";
    static constexpr Duration kPollInterval{2000};
    static constexpr Duration kRetryInterval{500};
    static constexpr int kActivationRetries = 6;

    // What the client reaches the camera through; the shell and the tests fill it.
    struct Environment {
        // The camera framework's client side (made on first use; the extension's socket by default).
        std::function<std::shared_ptr<cmio::CameraSystem>()> makeCameraSystem;
        // Asks for the extension to be started; true when the request was made (the outcome arrives later,
        // through cameraDeviceConnected()).
        std::function<bool()> activateExtension;
    };
    static Environment& environment();

    static VexaCamera& shared();

    // Main thread: connects to the camera (or asks for the extension) and (re)starts the 2 s poll.
    void start();
    // Main thread: the poll stops; needToStream() keeps its last value until the next start().
    void stopPolling();
    bool isPolling() const { return propTimer_.isActive(); }
    // Main thread: a camera device appeared (the extension has started): connects while not connected.
    void cameraDeviceConnected();
    // Main thread: the extension reported that it started; tries to connect up to kActivationRetries
    // times, kRetryInterval apart.
    void activationCompleted();

    // Any thread: one picture for the virtual camera, dropped unless exactly one program reads it and the
    // sink's queue has room.
    void sendQueue(const PixelBuffer& picture);

    // Main thread: stops the sink stream when the camera and its sink are known.
    void stopSinkStream();

    bool needToStream() const { return needToStream_; }
    std::optional<cmio::CameraObjectId> sinkID() const { return sinkID_; }
    std::optional<cmio::CameraObjectId> sinkStream() const { return sinkStream_; }
    std::optional<cmio::CameraObjectId> sourceStream() const { return sourceStream_; }
    // Pictures queued for the camera and pictures dropped because its queue was full.
    quint64 framesEnqueued() const { return framesEnqueued_; }
    quint64 framesDroppedFull() const { return framesDroppedFull_; }
    // How many observers of camera devices this client has registered (one, whatever the starts).
    int observerCount() const { return observerRegistered_ ? 1 : 0; }

    // The poll's work, one round (the timer calls it).
    void propertyTimer();
    bool connectToCamera();

    // Tests: forgets the camera and the client connection.
    void resetForTesting();

private:
    VexaCamera() = default;
    cmio::CameraSystem* cameraSystem();
    void initSink(cmio::CameraObjectId device, cmio::CameraObjectId sink);
    void scheduleRetry(int remaining);
    void setCameraProperty(cmio::CameraObjectId stream, const std::string& value);
    std::optional<std::string> getCameraProperty(cmio::CameraObjectId stream);

    std::shared_ptr<cmio::CameraSystem> camera_;
    Timer propTimer_;
    bool observerRegistered_ = false;
    std::atomic<bool> needToStream_{false};
    std::optional<cmio::CameraObjectId> sourceStream_;
    std::optional<cmio::CameraObjectId> sinkStream_;
    std::optional<cmio::CameraObjectId> sinkID_;

    // The sink's queue, the format it was started with and the pool pictures are copied into: read per
    // picture on other threads, replaced by initSink() on the main thread.
    std::mutex sinkMutex_;
    std::shared_ptr<cmio::StreamBufferQueue> sinkQueue_;
    bool hasVideoDescription_ = false;
    std::unique_ptr<cmio::ImageBufferPool> pool_;
    std::atomic<quint64> framesEnqueued_{0};
    std::atomic<quint64> framesDroppedFull_{0};
};

} // namespace lc
