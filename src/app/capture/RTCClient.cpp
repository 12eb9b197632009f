#include "app/capture/RTCClient.h"
#include "platform/foundation/MainQueue.h"

#include "app/core/CaptureSettings.h"
#include "app/core/SdpProfile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

namespace lc {

std::shared_ptr<RTCClient> RTCClient::create(std::vector<IceServer> iceServers, bool videoCall, bool audioCall)
{
    return std::shared_ptr<RTCClient>(new RTCClient(std::move(iceServers), videoCall, audioCall));
}

RTCClient::RTCClient(std::vector<IceServer> iceServers, bool videoCall, bool audioCall)
    : iceServers_(std::move(iceServers)), isVideoCall_(videoCall), isAudioCall_(audioCall)
{
    createConnectionFactory();
    createPeerConnection();
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(this, kUpdateResolutionNotification, [this](const Notification&) { updateBitrate(); });
    center.addObserver(this, kUpdateAudioMuteNotification, [this](const Notification&) { applyAudioRule(); });
}

RTCClient::~RTCClient()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    if (peerConnection_) {
        // Waits for an engine callback that is running in this client, and stops new ones.
        peerConnection_->clearObserver();
        removeFirstLocalStream();
    }
}

MediaConstraints RTCClient::audioCallConstraint()
{
    return {{{"OfferToReceiveAudio", "false"}}, {}};
}

MediaConstraints RTCClient::videoCallConstraint()
{
    return {{{"OfferToReceiveAudio", "false"}, {"OfferToReceiveVideo", "true"}}, {}};
}

MediaConstraints RTCClient::defaultConnectionConstraint()
{
    return {{},
            {{"DtlsSrtpKeyAgreement", "true"},
             {"googCpuLimitedResolution", "true"},
             {"googCpuOveruseDetection", "true"},
             {"googBandwidthLimitedResolution", "true"}}};
}

MediaConstraints RTCClient::answerConstraint()
{
    return {{{"minWidth", "1280"},
             {"minHeight", "720"},
             {"maxWidth", "1920"},
             {"maxHeight", "1080"},
             {"minFrameRate", "15"},
             {"maxFrameRate", "60"}},
            {}};
}

void RTCClient::setDelegate(std::weak_ptr<RTCClientDelegate> delegate)
{
    std::lock_guard lock(delegateMutex_);
    delegate_ = std::move(delegate);
}

template <typename Report>
void RTCClient::report(Report&& call)
{
    std::shared_ptr<RTCClientDelegate> delegate;
    {
        std::lock_guard lock(delegateMutex_);
        delegate = delegate_.lock();
    }
    if (delegate)
        call(*delegate);
}

std::shared_ptr<AudioTrack> RTCClient::audioTrack() const
{
    std::lock_guard lock(audioTrackMutex_);
    return audioTrack_;
}

std::vector<IceCandidate> RTCClient::queuedRemoteIceCandidates() const
{
    std::lock_guard lock(candidatesMutex_);
    return remoteIceCandidates_;
}

void RTCClient::createConnectionFactory()
{
    PeerConnectionFactory::Options options;
    options.fieldTrials = {{"WebRTC-FlexFEC-03-Advertised", "Enabled"}, {"WebRTC-FlexFEC-03", "Enabled"}};
    options.preferredCodec = QStringLiteral("H264");
    connectionFactory_ = PeerConnectionFactory::create(options);
}

void RTCClient::createPeerConnection()
{
    RTCConfiguration configuration;
    configuration.iceServers = iceServers_;
    PeerConnectionResult result = connectionFactory_->makePeerConnection(configuration, defaultConnectionConstraint(), this);
    peerConnection_ = std::move(result.connection);
    if (!peerConnection_) {
        LC_LOG_ERROR("[RTCClient] no peer connection: {}",
                     result.failure ? result.failure->description() : QStringLiteral("the engine gave no reason"));
        return;
    }
    peerConnection_->setBweBitrates(kMinBweBitrateBps, kCurrentBweBitrateBps, kMaxBweBitrateBps);
}

void RTCClient::startConnection()
{
    LC_ASSERT_MAIN_THREAD();
    if (!peerConnection_)
        return;
    report([&](RTCClientDelegate& d) { d.rtcClientDidChangeState(*this, RTCClientState::connecting); });
    createLocalMediaStream();
}

void RTCClient::createLocalMediaStream()
{
    auto stream = connectionFactory_->mediaStream(kStreamId);
    if (isVideoCall_) {
        auto source = connectionFactory_->videoSource();
        source->setFrameRate(captureFPS.load());
        report([&](RTCClientDelegate& d) { d.rtcClientDidCreateVideoSource(*this, source); });
        auto track = connectionFactory_->videoTrack(source, kVideoTrackId);
        track->setEnabled(true);
        stream->addVideoTrack(track);
    }
    if (isAudioCall_) {
        auto track = connectionFactory_->audioTrack(kAudioTrackId);
        track->setEnabled(true);
        {
            std::lock_guard lock(audioTrackMutex_);
            audioTrack_ = track;
        }
        stream->addAudioTrack(track);
    }
    peerConnection_->addStream(stream);
    report([&](RTCClientDelegate& d) { d.rtcClientDidCreateLocalStream(*this, stream); });
}

void RTCClient::makeOffer()
{
    LC_ASSERT_MAIN_THREAD();
    if (!peerConnection_)
        return;
    std::weak_ptr<RTCClient> weak = weak_from_this();
    peerConnection_->offer(isVideoCall_ ? videoCallConstraint() : audioCallConstraint(), [weak](const SdpResult& result) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!result.description) {
            self->report([&](RTCClientDelegate& d) { d.rtcClientDidReceiveError(*self, result.error); });
            return;
        }
        self->applyLocalDescription(*result.description);
        self->report([&](RTCClientDelegate& d) { d.rtcClientDidCreateOfferSdp(*self, result.description->sdp); });
    });
}

void RTCClient::applyLocalDescription(const SessionDescription& description)
{
    if (!peerConnection_)
        return;
    // Not waited for: its failure is reported when it comes, after the description itself.
    std::weak_ptr<RTCClient> weak = weak_from_this();
    peerConnection_->setLocalDescription(description, [weak](std::optional<RtcError> error) {
        auto client = weak.lock();
        if (client && error)
            client->report([&](RTCClientDelegate& d) { d.rtcClientDidReceiveError(*client, *error); });
    });
    applyEncodingBitrates();
}

std::shared_ptr<RTCClient> RTCClient::afterRemoteDescription(const std::weak_ptr<RTCClient>& weak,
                                                            const std::optional<RtcError>& error)
{
    auto self = weak.lock();
    if (!self)
        return nullptr;
    if (error) {
        self->report([&](RTCClientDelegate& d) { d.rtcClientDidReceiveError(*self, *error); });
        return nullptr;
    }
    self->flushRemoteIceCandidates();
    return self;
}

void RTCClient::receiveAnswer(const std::optional<QString>& sdp)
{
    LC_ASSERT_MAIN_THREAD();
    if (!sdp || !peerConnection_)
        return;
    std::weak_ptr<RTCClient> weak = weak_from_this();
    peerConnection_->setRemoteDescription({SdpType::Answer, *sdp}, [weak](std::optional<RtcError> error) {
        auto self = afterRemoteDescription(weak, error);
        if (!self)
            return;
        self->report([&](RTCClientDelegate& d) { d.rtcClientDidChangeState(*self, RTCClientState::connected); });
    });
}

void RTCClient::receiveOffer(const std::optional<QString>& sdp)
{
    LC_ASSERT_MAIN_THREAD();
    if (!sdp || !peerConnection_)
        return;
    const QString offer = fixH264Profile(*sdp);
    std::weak_ptr<RTCClient> weak = weak_from_this();
    std::shared_ptr<PeerConnection> connection = peerConnection_;
    connection->setRemoteDescription({SdpType::Offer, offer}, [weak, connection](std::optional<RtcError> error) {
        auto self = afterRemoteDescription(weak, error);
        if (!self)
            return;
        // The answer completion keeps the client alive until it has run.
        connection->answer(answerConstraint(), [self](const SdpResult& result) {
            if (!result.description) {
                self->report([&](RTCClientDelegate& d) { d.rtcClientDidReceiveError(*self, result.error); });
                return;
            }
            self->applyLocalDescription(*result.description);
            self->report([&](RTCClientDelegate& d) { d.rtcClientDidCreateAnswerSdp(*self, result.description->sdp); });
            self->report([&](RTCClientDelegate& d) { d.rtcClientDidChangeState(*self, RTCClientState::connected); });
        });
    });
}

void RTCClient::receiveCandidate(const IceCandidate& candidate)
{
    // The check and the append share the lock with the flush, so each candidate is added exactly once
    // and after every candidate that arrived before it.
    std::lock_guard lock(candidatesMutex_);
    if (peerConnection_ && remoteDescriptionApplied_)
        peerConnection_->addIceCandidate(candidate, nullptr);
    else
        remoteIceCandidates_.push_back(candidate);
}

void RTCClient::flushRemoteIceCandidates()
{
    std::lock_guard lock(candidatesMutex_);
    if (peerConnection_)
        for (const auto& candidate : remoteIceCandidates_)
            peerConnection_->addIceCandidate(candidate, nullptr);
    remoteIceCandidates_.clear();
    remoteDescriptionApplied_ = true;
}

void RTCClient::applyEncodingBitrates()
{
    if (!peerConnection_)
        return;
    for (const auto& sender : peerConnection_->senders()) {
        RtpParameters parameters = sender->parameters();
        for (auto& encoding : parameters.encodings) {
            encoding.minBitrateBps = minimumBitrate.load();
            encoding.maxBitrateBps = maximumBitrate.load();
        }
        sender->setParameters(parameters);
    }
}

void RTCClient::updateBitrate()
{
    applyEncodingBitrates();
    // The same message may change the capture rate, which the encoder plans with.
    if (!peerConnection_)
        return;
    for (const auto& stream : peerConnection_->localStreams())
        for (const auto& track : stream->videoTracks())
            if (track->source())
                track->source()->setFrameRate(captureFPS.load());
}

void RTCClient::applyAudioRule()
{
    auto track = audioTrack();
    if (track)
        track->setEnabled(!isHostAudioEnabled && !isLocalAudioMuted);
}

void RTCClient::removeFirstLocalStream()
{
    const auto streams = peerConnection_->localStreams();
    if (streams.empty())
        return;
    {
        std::lock_guard lock(audioTrackMutex_);
        audioTrack_.reset();
    }
    peerConnection_->removeStream(streams.front());
}

void RTCClient::disconnect()
{
    LC_ASSERT_MAIN_THREAD();
    NotificationCenter::defaultCenter().removeObserver(this);
    if (!peerConnection_)
        return;
    peerConnection_->close();
    removeFirstLocalStream();
    connectionFactory_->cleanupSSL();
    report([&](RTCClientDelegate& d) { d.rtcClientDidChangeState(*this, RTCClientState::disconnected); });
}

void RTCClient::didChangeSignalingState(SignalingState state)
{
    LC_LOG_INFO("[RTCClient] peerConnection stateChanged: {}", signalingStateName(state));
}

void RTCClient::didAddStream(const std::shared_ptr<MediaStream>& stream)
{
    if (stream->videoTracks().empty())
        return;
    auto track = stream->videoTracks().front();
    report([&](RTCClientDelegate& d) { d.rtcClientDidReceiveRemoteVideoTrack(*this, track); });
}

void RTCClient::didRemoveStream(const std::shared_ptr<MediaStream>&)
{
    LC_LOG_INFO("[RTCClient] peerConnection didRemovestream");
}

void RTCClient::shouldNegotiate()
{
    LC_LOG_INFO("[RTCClient] peerConnectionShouldNegotiate");
}

void RTCClient::didChangeIceConnectionState(int state)
{
    report([&](RTCClientDelegate& d) { d.rtcClientDidChangeConnectionState(*this, state); });
    if (state >= 0 && state <= static_cast<int>(IceConnectionState::Count))
        LC_LOG_INFO("[RTCClient] peerConnection didChange newState {}", iceConnectionStateName(static_cast<IceConnectionState>(state)));
    else
        LC_LOG_INFO("[RTCClient] peerConnection didChange newState {}", state);
}

void RTCClient::didChangeIceGatheringState(int) {}

void RTCClient::didGenerateIceCandidate(const IceCandidate& candidate)
{
    report([&](RTCClientDelegate& d) { d.rtcClientDidGenerateIceCandidate(*this, candidate); });
}

void RTCClient::didRemoveIceCandidates(const std::vector<IceCandidate>& candidates)
{
    QStringList list;
    for (const auto& candidate : candidates)
        list << candidate.sdp;
    LC_LOG_INFO("[RTCClient] peerConnection didRemove candidates {}", list.join(QStringLiteral(", ")));
}

void RTCClient::didOpenDataChannel(const QString& label)
{
    LC_LOG_INFO("[RTCClient] peerConnection didOpen dataChannel {}", label);
}

} // namespace lc
