#pragma once

// What webrtcbin tells its owner, already turned into C++ values. Calls arrive on GStreamer's threads.

#include "platform/webrtc/GstRef.h"
#include "platform/webrtc/WebRTCTypes.h"

namespace lc {

class GstWebRTCEvents {
public:
    virtual ~GstWebRTCEvents() = default;
    virtual void iceCandidate(int mlineIndex, const QString& candidate) = 0;
    virtual void iceConnectionState(int state) = 0;
    virtual void iceGatheringState(int state) = 0;
    virtual void signalingState(SignalingState state) = 0;
    virtual void negotiationNeeded() = 0;
    virtual void dataChannel(const QString& label) = 0;
    // A new source pad of webrtcbin: media from the remote peer.
    virtual void remotePad(GstPad* pad) = 0;
};

} // namespace lc
