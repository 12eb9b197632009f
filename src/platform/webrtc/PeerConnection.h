#pragma once

// One peer connection of the WebRTC engine, the shape the call code needs. Completions and observer
// calls arrive on the engine's own threads.

#include "platform/webrtc/MediaStream.h"
#include "platform/webrtc/WebRTCTypes.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace lc {

class PeerConnectionObserver {
public:
    virtual ~PeerConnectionObserver() = default;
    virtual void didChangeSignalingState(SignalingState state) = 0;
    virtual void didAddStream(const std::shared_ptr<MediaStream>& stream) = 0;
    virtual void didRemoveStream(const std::shared_ptr<MediaStream>& stream) = 0;
    virtual void shouldNegotiate() = 0;
    // The raw value, so that states the engine adds later still get through.
    virtual void didChangeIceConnectionState(int state) = 0;
    virtual void didChangeIceGatheringState(int state) = 0;
    virtual void didGenerateIceCandidate(const IceCandidate& candidate) = 0;
    virtual void didRemoveIceCandidates(const std::vector<IceCandidate>& candidates) = 0;
    virtual void didOpenDataChannel(const QString& label) = 0;
};

// The sending side of one local track; parameters hold the per-encoding bitrate bounds.
class RtpSender {
public:
    RtpSender(QString trackId, QString kind);
    const QString& trackId() const { return trackId_; }
    const QString& kind() const { return kind_; }
    RtpParameters parameters() const;
    void setParameters(const RtpParameters& parameters);
    // The engine applies new parameters to its encoder.
    void setParametersListener(std::function<void(const RtpParameters&)> listener);

private:
    QString trackId_;
    QString kind_;
    mutable std::mutex mutex_;
    RtpParameters parameters_;
    std::function<void(const RtpParameters&)> listener_;
};

struct SdpResult {
    std::optional<SessionDescription> description; // none on failure
    RtcError error;
};

class PeerConnection {
public:
    using SdpCompletion = std::function<void(const SdpResult&)>;
    using Completion = std::function<void(std::optional<RtcError>)>;

    virtual ~PeerConnection() = default;

    virtual void setBweBitrates(int minBps, int currentBps, int maxBps) = 0;
    virtual void addStream(const std::shared_ptr<MediaStream>& stream) = 0;
    virtual void removeStream(const std::shared_ptr<MediaStream>& stream) = 0;
    virtual std::vector<std::shared_ptr<MediaStream>> localStreams() const = 0;
    virtual void offer(const MediaConstraints& constraints, SdpCompletion completion) = 0;
    virtual void answer(const MediaConstraints& constraints, SdpCompletion completion) = 0;
    virtual void setLocalDescription(const SessionDescription& description, Completion completion) = 0;
    virtual void setRemoteDescription(const SessionDescription& description, Completion completion) = 0;
    virtual std::optional<SessionDescription> remoteDescription() const = 0;
    virtual void addIceCandidate(const IceCandidate& candidate, Completion completion) = 0;
    virtual std::vector<std::shared_ptr<RtpSender>> senders() const = 0;
    virtual void close() = 0;
    // Detaches the observer; once this returns no observer call is running or will start.
    virtual void clearObserver() = 0;
};

struct PeerConnectionResult {
    std::shared_ptr<PeerConnection> connection; // none on failure
    std::optional<PeerConnectionFailure> failure;
};

// Makes peer connections and local media. The default maker is the GStreamer engine; tests install
// their own with setMaker().
class PeerConnectionFactory {
public:
    struct Options {
        QMap<QString, QString> fieldTrials;
        QString preferredCodec; // "H264", "VP8" or "VP9"; the others follow in that order
    };
    using Maker = std::function<std::shared_ptr<PeerConnectionFactory>(const Options&)>;

    virtual ~PeerConnectionFactory() = default;

    static std::shared_ptr<PeerConnectionFactory> create(const Options& options);
    static void setMaker(Maker maker); // an empty maker restores the default

    // The connection, or why the engine cannot make one.
    virtual PeerConnectionResult makePeerConnection(const RTCConfiguration& configuration,
                                                    const MediaConstraints& constraints,
                                                    PeerConnectionObserver* observer) = 0;
    // The connection alone: none when the engine cannot make one (makePeerConnection says why).
    std::shared_ptr<PeerConnection> peerConnection(const RTCConfiguration& configuration,
                                                   const MediaConstraints& constraints,
                                                   PeerConnectionObserver* observer);
    // Releases process-wide TLS state after a call; engines without such state do nothing.
    virtual void cleanupSSL() {}

    std::shared_ptr<MediaStream> mediaStream(const QString& streamId);
    std::shared_ptr<VideoSource> videoSource();
    std::shared_ptr<VideoTrack> videoTrack(const std::shared_ptr<VideoSource>& source, const QString& trackId);
    std::shared_ptr<AudioTrack> audioTrack(const QString& trackId);
};

} // namespace lc
