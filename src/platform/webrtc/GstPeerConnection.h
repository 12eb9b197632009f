#pragma once

// A peer connection on GStreamer's webrtcbin: the pipeline around it and the PeerConnection calls.
// The senders, the receive path and the C callbacks live in their own classes. Only the engine
// includes this header.

#include "platform/webrtc/GstReceivePath.h"
#include "platform/webrtc/GstSenders.h"
#include "platform/webrtc/GstWebRTCEvents.h"
#include "platform/webrtc/PeerConnection.h"

#include <memory>
#include <mutex>
#include <vector>

namespace lc {

class GstPeerConnection : public PeerConnection,
                          public GstWebRTCEvents,
                          public std::enable_shared_from_this<GstPeerConnection> {
public:
    using Settings = GstSenders::Settings;

    // Checks first that every element is installed; the failure names the first one missing.
    static PeerConnectionResult create(const RTCConfiguration& configuration, const Settings& settings,
                                       PeerConnectionObserver* observer);
    ~GstPeerConnection() override;
    static int pipelinesAlive();

    void setBweBitrates(int minBps, int currentBps, int maxBps) override;
    void addStream(const std::shared_ptr<MediaStream>& stream) override;
    void removeStream(const std::shared_ptr<MediaStream>& stream) override;
    std::vector<std::shared_ptr<MediaStream>> localStreams() const override;
    void offer(const MediaConstraints& constraints, SdpCompletion completion) override;
    void answer(const MediaConstraints& constraints, SdpCompletion completion) override;
    void setLocalDescription(const SessionDescription& description, Completion completion) override;
    void setRemoteDescription(const SessionDescription& description, Completion completion) override;
    std::optional<SessionDescription> remoteDescription() const override;
    void addIceCandidate(const IceCandidate& candidate, Completion completion) override;
    std::vector<std::shared_ptr<RtpSender>> senders() const override;
    void close() override;
    void clearObserver() override;

private:
    GstPeerConnection(GstElementRef pipeline, GstElementRef webrtc, const Settings& settings,
                      PeerConnectionObserver* observer);
    bool start(const RTCConfiguration& configuration);
    // Synchronously only from a thread that is not one of the pipeline's own.
    void stop(bool synchronously);
    void createDescription(SdpType type, SdpCompletion completion);
    void setDescription(const char* signal, const SessionDescription& description, Completion completion);

    template <typename Call>
    void notify(Call&& call);

    void iceCandidate(int mlineIndex, const QString& candidate) override;
    void iceConnectionState(int state) override;
    void iceGatheringState(int state) override;
    void signalingState(SignalingState state) override;
    void negotiationNeeded() override;
    void dataChannel(const QString& label) override;
    void remotePad(GstPad* pad) override;

    GstElementRef pipeline_;
    GstElementRef webrtc_;
    GstSenders senders_;
    GstReceivePath receive_;
    std::vector<gulong> handlerIds_;

    // Held while an observer call runs, so that clearObserver() waits for it.
    std::recursive_mutex observerMutex_;
    PeerConnectionObserver* observer_;

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<MediaStream>> localStreams_;
    bool closed_ = false;
};

} // namespace lc
