#pragma once

// Test peers for the WebRTC client: a delegate that records every report, and a whole call between
// two real clients on loopback with a synthetic video source.

#include "app/capture/PixelBufferRenderer.h"
#include "app/capture/RTCClient.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lc::test {

class RecordingDelegate : public RTCClientDelegate {
public:
    // Hooks run on the reporting thread, after the report was recorded.
    std::function<void(const QString&)> onOffer;
    std::function<void(const QString&)> onAnswer;
    std::function<void(const IceCandidate&)> onCandidate;
    std::function<void(const std::shared_ptr<VideoTrack>&)> onRemoteTrack;
    std::function<void(int)> onIceState;

    QStringList events() const;
    std::vector<IceCandidate> candidates() const;
    std::shared_ptr<VideoSource> videoSource() const;
    QString localSdp() const;
    bool hasState(RTCClientState state) const;
    bool iceConnected() const;

    void rtcClientDidCreateOfferSdp(RTCClient& client, const QString& sdp) override;
    void rtcClientDidCreateAnswerSdp(RTCClient& client, const QString& sdp) override;
    void rtcClientDidCreateLocalStream(RTCClient& client, const std::shared_ptr<MediaStream>& stream) override;
    void rtcClientDidReceiveRemoteVideoTrack(RTCClient& client, const std::shared_ptr<VideoTrack>& track) override;
    void rtcClientDidReceiveError(RTCClient& client, const RtcError& error) override;
    void rtcClientDidChangeConnectionState(RTCClient& client, int state) override;
    void rtcClientDidChangeState(RTCClient& client, RTCClientState state) override;
    void rtcClientDidGenerateIceCandidate(RTCClient& client, const IceCandidate& candidate) override;
    void rtcClientDidCreateVideoSource(RTCClient& client, const std::shared_ptr<VideoSource>& source) override;

private:
    void record(const QString& event);
    mutable std::mutex mutex_;
    QStringList events_;
    std::vector<IceCandidate> candidates_;
    std::shared_ptr<VideoSource> source_;
    QString localSdp_;
    std::vector<RTCClientState> states_;
    bool iceConnected_ = false;
};

// Pushes synthetic I420 frames into a video source at a fixed rate on its own thread.
class FramePump {
public:
    using Painter = std::function<void(PixelBuffer& frame, qint64 index)>;
    FramePump(std::shared_ptr<VideoSource> source, int width, int height, int fps, Painter painter = {});
    ~FramePump();
    void stop();

private:
    std::atomic<bool> running_{true};
    std::thread thread_;
};

// Two clients signalled through the main queue, the way the windows carry messages, with a
// PixelBufferRenderer on the received track. Normally the offering client (video and audio) sends to
// a video-only answering client; with `answererSends` a video-only offerer receives from an
// answering client that has video and audio.
class LoopbackCall {
public:
    LoopbackCall(int width = 320, int height = 240, int fps = 30, bool answererSends = false);
    ~LoopbackCall();

    FramePump::Painter painter;                           // set before start()
    bool pumpFrames = true; // false: the sender's video source is fed by the test
    std::function<void(const PixelBuffer&, MediaTime)> onFrame; // set before start()

    bool start();
    bool waitForFrames(size_t count, int timeoutMs = 20000);
    std::vector<MediaTime> frameTimes() const;
    void stop();

    std::shared_ptr<RecordingDelegate> offerer = std::make_shared<RecordingDelegate>();
    std::shared_ptr<RecordingDelegate> answerer = std::make_shared<RecordingDelegate>();
    std::shared_ptr<RTCClient> offererClient;
    std::shared_ptr<RTCClient> answererClient;

private:
    int width_;
    int height_;
    int fps_;
    bool answererSends_;
    mutable std::mutex mutex_;
    std::vector<MediaTime> times_;
    std::shared_ptr<PixelBufferRenderer> renderer_;
    std::unique_ptr<FramePump> pump_;
};

} // namespace lc::test
