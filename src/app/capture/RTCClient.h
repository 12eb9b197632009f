#pragma once

// One WebRTC call with the board: one peer connection, the local stream (a video track fed by the
// owner's capturer, optionally an audio track), the offer or the answer, the queue of remote ICE
// candidates, and the senders' bitrate bounds kept equal to the capture settings.
// Operations are called on the main thread; reports come on the engine's threads (see the delegate).

#include "app/capture/RTCClientDelegate.h"
#include "platform/webrtc/PeerConnection.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace lc {

class RTCClient : public std::enable_shared_from_this<RTCClient>, private PeerConnectionObserver {
public:
    static constexpr const char* kStreamId = "RTCmS";
    static constexpr const char* kVideoTrackId = "RTCvS0";
    static constexpr const char* kAudioTrackId = "RTCaS0";

    static std::shared_ptr<RTCClient> create(std::vector<IceServer> iceServers, bool videoCall, bool audioCall);
    ~RTCClient() override;
    RTCClient(const RTCClient&) = delete;
    RTCClient& operator=(const RTCClient&) = delete;

    void setDelegate(std::weak_ptr<RTCClientDelegate> delegate);

    void startConnection();
    void disconnect();
    void makeOffer();
    void receiveAnswer(const std::optional<QString>& sdp);
    void receiveOffer(const std::optional<QString>& sdp);
    void receiveCandidate(const IceCandidate& candidate);

    // Switches the audio track on only while neither the board nor the user mutes it.
    void applyAudioRule();

    const std::vector<IceServer>& iceServers() const { return iceServers_; }
    const std::shared_ptr<PeerConnection>& peerConnection() const { return peerConnection_; }
    std::shared_ptr<AudioTrack> audioTrack() const;
    bool isVideoCall() const { return isVideoCall_; }
    bool isAudioCall() const { return isAudioCall_; }
    std::vector<IceCandidate> queuedRemoteIceCandidates() const;

    static MediaConstraints audioCallConstraint();
    static MediaConstraints videoCallConstraint();
    static MediaConstraints defaultConnectionConstraint();
    static MediaConstraints answerConstraint();

    static constexpr int kMaxBweBitrateBps = 8'500'000;
    static constexpr int kCurrentBweBitrateBps = 3'000'000;
    static constexpr int kMinBweBitrateBps = 500'000;

private:
    RTCClient(std::vector<IceServer> iceServers, bool videoCall, bool audioCall);

    void createConnectionFactory();
    void createPeerConnection();
    void createLocalMediaStream();
    void applyLocalDescription(const SessionDescription& description);
    // The client when it still exists and the remote description was set (its queued candidates
    // then added); none after reporting the error.
    static std::shared_ptr<RTCClient> afterRemoteDescription(const std::weak_ptr<RTCClient>& weak,
                                                             const std::optional<RtcError>& error);
    void flushRemoteIceCandidates();
    void applyEncodingBitrates();
    void updateBitrate();
    void removeFirstLocalStream();

    template <typename Report>
    void report(Report&& call);

    void didChangeSignalingState(SignalingState state) override;
    void didAddStream(const std::shared_ptr<MediaStream>& stream) override;
    void didRemoveStream(const std::shared_ptr<MediaStream>& stream) override;
    void shouldNegotiate() override;
    void didChangeIceConnectionState(int state) override;
    void didChangeIceGatheringState(int state) override;
    void didGenerateIceCandidate(const IceCandidate& candidate) override;
    void didRemoveIceCandidates(const std::vector<IceCandidate>& candidates) override;
    void didOpenDataChannel(const QString& label) override;

    std::vector<IceServer> iceServers_;
    std::shared_ptr<PeerConnection> peerConnection_;
    std::shared_ptr<PeerConnectionFactory> connectionFactory_;
    mutable std::mutex audioTrackMutex_;
    std::shared_ptr<AudioTrack> audioTrack_;
    mutable std::mutex candidatesMutex_;
    std::vector<IceCandidate> remoteIceCandidates_;
    bool remoteDescriptionApplied_ = false; // guarded by candidatesMutex_
    bool isVideoCall_ = false;
    bool isAudioCall_ = false;
    mutable std::mutex delegateMutex_;
    std::weak_ptr<RTCClientDelegate> delegate_;
};

} // namespace lc
