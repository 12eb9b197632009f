#pragma once

// A scripted WebRTC engine: records what the client asks of it and completes nothing until the test
// says so, from whichever thread the test chooses.

#include "platform/webrtc/PeerConnection.h"

#include <QStringList>

#include <mutex>

namespace lc::test {

class ScriptedPeerConnection : public PeerConnection {
public:
    explicit ScriptedPeerConnection(PeerConnectionObserver* observer) : observer_(observer) {}

    // What the client did, in order ("offer", "setLocal:answer", "addCandidate:c1", "close", ...).
    QStringList calls() const;
    std::vector<IceCandidate> addedCandidates() const;
    MediaConstraints lastConstraints() const;
    std::optional<SessionDescription> lastRemoteRequest() const;
    std::vector<int> bweBitrates() const;

    // Complete the pending request of each kind.
    void completeOffer(const QString& sdp);
    void failOffer(const QString& message);
    void completeAnswer(const QString& sdp);
    void failAnswer(const QString& message);
    void completeRemote();
    void failRemote(const QString& message);
    void failLocal(const QString& message);
    bool hasPendingRemote() const;
    bool hasPendingAnswer() const;

    PeerConnectionObserver* observer() const;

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
    void call(const QString& what);
    template <typename T>
    T take(T& pending);

    mutable std::mutex mutex_;
    PeerConnectionObserver* observer_;
    QStringList calls_;
    std::vector<IceCandidate> added_;
    std::vector<std::shared_ptr<MediaStream>> streams_;
    std::vector<std::shared_ptr<RtpSender>> senders_;
    MediaConstraints lastConstraints_;
    std::vector<int> bwe_;
    SdpCompletion pendingOffer_;
    SdpCompletion pendingAnswer_;
    Completion pendingRemote_;
    Completion pendingLocal_;
    std::optional<SessionDescription> remoteRequest_;
    std::optional<SessionDescription> remote_;
};

class ScriptedPeerConnectionFactory : public PeerConnectionFactory {
public:
    PeerConnectionResult makePeerConnection(const RTCConfiguration& configuration, const MediaConstraints& constraints,
                                            PeerConnectionObserver* observer) override;
    void cleanupSSL() override { ++cleanupCount; }

    bool failPeerConnection = false;
    // What a failing engine says; a component nobody has when not set.
    std::optional<PeerConnectionFailure> failure;
    int cleanupCount = 0;
    Options options;
    RTCConfiguration configuration;
    MediaConstraints constraints;
    std::shared_ptr<ScriptedPeerConnection> connection;
};

// Installs a scripted factory as the engine for the lifetime of the object.
class ScriptedEngineScope {
public:
    ScriptedEngineScope();
    ~ScriptedEngineScope();
    std::shared_ptr<ScriptedPeerConnectionFactory> factory = std::make_shared<ScriptedPeerConnectionFactory>();
};

} // namespace lc::test
