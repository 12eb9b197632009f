#pragma once

// Plays the board's screen when the board sends it over WebRTC: it answers the board's "offer" with a
// new RTCClient (receiving video only), exchanges "candidate" messages over the control channel and
// shows every decoded picture of the board's track. The same pictures are offered to meeting programs as
// the virtual camera "Lumacaster 2 Camera" (which takes them while exactly one program reads it). The
// window hands it the board's signalling; stop sends "bye" and ends the call. Main thread, apart from the
// pictures, which arrive on the engine's thread and go straight to the surface and to a queue of the
// camera's.

#include "app/ui/BoardScreenSurface.h"
#include "app/capture/RTCClientDelegate.h"

#include "platform/foundation/SerialQueue.h"

#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace lc {

class PixelBufferRenderer;
class RTCClient;
class VideoTrack;

class RTCPlayer : public BoardScreenSurface {
    Q_OBJECT
public:
    // The virtual camera's client, which the shell wires (the board's camera path uses the same one).
    struct VirtualCamera {
        // Main thread: finds the camera (asking for its extension when it is missing) and polls who reads it.
        std::function<void()> start;
        // Main thread: the poll stops.
        std::function<void()> stopPolling;
        // Any thread: one picture, dropped unless exactly one program reads the camera.
        std::function<void(const PixelBuffer&)> send;
    };
    static VirtualCamera& virtualCamera();

    explicit RTCPlayer(QWidget* parent = nullptr);
    ~RTCPlayer() override;

    // The board's "offer", "answer" and "candidate" messages; anything else is ignored.
    void handle(const QVariantMap& message);
    void setupRTCClient();
    void stopIFPMirror();

    const std::shared_ptr<RTCClient>& client() const { return client_; }
    bool isStopped() const { return stopped_; }

private:
    class ClientReports;
    void attachRemoteVideoTrack(const std::shared_ptr<VideoTrack>& track);
    void sendSignal(const QJsonObject& message);

    struct Gate {
        std::mutex mutex;
        BoardScreenSurface* surface = nullptr; // guarded by mutex
        // A picture is on its way to the virtual camera; the next waits no queue behind it.
        std::atomic<bool> cameraBusy{false};
    };

    std::shared_ptr<Gate> gate_;
    std::shared_ptr<SerialQueue> cameraQueue_;
    std::shared_ptr<RTCClient> client_;
    std::shared_ptr<ClientReports> reports_;
    std::shared_ptr<VideoTrack> remoteVideoTrack_;
    std::shared_ptr<PixelBufferRenderer> renderer_;
    bool stopped_ = false;
};

} // namespace lc
