#pragma once

// How an RTCClient reports to its owner. Most reports arrive on the WebRTC engine's threads; owners
// that touch widgets go to the main queue themselves.

#include "platform/webrtc/MediaStream.h"
#include "platform/webrtc/WebRTCTypes.h"

#include <QString>

#include <memory>

namespace lc {

class RTCClient;

enum class RTCClientState { disconnected, connecting, connected };

class RTCClientDelegate {
public:
    virtual ~RTCClientDelegate() = default;
    virtual void rtcClientDidCreateOfferSdp(RTCClient& client, const QString& sdp) = 0;
    virtual void rtcClientDidCreateAnswerSdp(RTCClient& client, const QString& sdp) = 0;
    virtual void rtcClientDidCreateLocalStream(RTCClient& client, const std::shared_ptr<MediaStream>& stream) = 0;
    virtual void rtcClientDidReceiveRemoteVideoTrack(RTCClient& client, const std::shared_ptr<VideoTrack>& track) = 0;
    virtual void rtcClientDidReceiveError(RTCClient& client, const RtcError& error) = 0;
    // The raw ICE connection state (see IceConnectionState).
    virtual void rtcClientDidChangeConnectionState(RTCClient& client, int state) = 0;
    virtual void rtcClientDidChangeState(RTCClient& client, RTCClientState state) = 0;
    virtual void rtcClientDidGenerateIceCandidate(RTCClient& client, const IceCandidate& candidate) = 0;
    virtual void rtcClientDidCreateVideoSource(RTCClient& client, const std::shared_ptr<VideoSource>& source) = 0;
};

} // namespace lc
