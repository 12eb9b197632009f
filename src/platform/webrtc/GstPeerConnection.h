#pragma once

// A peer connection on GStreamer's webrtcbin. The header keeps GStreamer types out of sight.

#include "platform/webrtc/PeerConnection.h"

namespace lc {

struct GstCore;

class GstPeerConnection : public PeerConnection {
public:
    struct Settings {
        QMap<QString, QString> fieldTrials;
        QString preferredCodec;
        QString audioSource;
    };

    // None when webrtcbin is missing or the pipeline cannot start.
    static std::shared_ptr<GstPeerConnection> create(const RTCConfiguration& configuration, const Settings& settings,
                                                     PeerConnectionObserver* observer);
    explicit GstPeerConnection(std::shared_ptr<GstCore> core);
    ~GstPeerConnection() override;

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
    std::shared_ptr<GstCore> core_;
};

} // namespace lc
