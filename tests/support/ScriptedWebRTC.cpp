#include "ScriptedWebRTC.h"

namespace lc::test {

void ScriptedPeerConnection::call(const QString& what)
{
    std::lock_guard lock(mutex_);
    calls_ << what;
}

template <typename T>
T ScriptedPeerConnection::take(T& pending)
{
    std::lock_guard lock(mutex_);
    T result = std::move(pending);
    pending = nullptr;
    return result;
}

QStringList ScriptedPeerConnection::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<IceCandidate> ScriptedPeerConnection::addedCandidates() const
{
    std::lock_guard lock(mutex_);
    return added_;
}

MediaConstraints ScriptedPeerConnection::lastConstraints() const
{
    std::lock_guard lock(mutex_);
    return lastConstraints_;
}

std::optional<SessionDescription> ScriptedPeerConnection::lastRemoteRequest() const
{
    std::lock_guard lock(mutex_);
    return remoteRequest_;
}

std::vector<int> ScriptedPeerConnection::bweBitrates() const
{
    std::lock_guard lock(mutex_);
    return bwe_;
}

PeerConnectionObserver* ScriptedPeerConnection::observer() const
{
    std::lock_guard lock(mutex_);
    return observer_;
}

void ScriptedPeerConnection::completeOffer(const QString& sdp)
{
    if (auto done = take(pendingOffer_))
        done(SdpResult{SessionDescription{SdpType::Offer, sdp}, {}});
}

void ScriptedPeerConnection::failOffer(const QString& message)
{
    if (auto done = take(pendingOffer_))
        done(SdpResult{std::nullopt, RtcError{message}});
}

void ScriptedPeerConnection::completeAnswer(const QString& sdp)
{
    if (auto done = take(pendingAnswer_))
        done(SdpResult{SessionDescription{SdpType::Answer, sdp}, {}});
}

void ScriptedPeerConnection::failAnswer(const QString& message)
{
    if (auto done = take(pendingAnswer_))
        done(SdpResult{std::nullopt, RtcError{message}});
}

void ScriptedPeerConnection::completeRemote()
{
    {
        std::lock_guard lock(mutex_);
        remote_ = remoteRequest_;
    }
    if (auto done = take(pendingRemote_))
        done(std::nullopt);
}

void ScriptedPeerConnection::failRemote(const QString& message)
{
    if (auto done = take(pendingRemote_))
        done(RtcError{message});
}

void ScriptedPeerConnection::failLocal(const QString& message)
{
    if (auto done = take(pendingLocal_))
        done(RtcError{message});
}

bool ScriptedPeerConnection::hasPendingRemote() const
{
    std::lock_guard lock(mutex_);
    return static_cast<bool>(pendingRemote_);
}

bool ScriptedPeerConnection::hasPendingAnswer() const
{
    std::lock_guard lock(mutex_);
    return static_cast<bool>(pendingAnswer_);
}

void ScriptedPeerConnection::setBweBitrates(int minBps, int currentBps, int maxBps)
{
    std::lock_guard lock(mutex_);
    bwe_ = {minBps, currentBps, maxBps};
}

void ScriptedPeerConnection::addStream(const std::shared_ptr<MediaStream>& stream)
{
    call(QStringLiteral("addStream:") + stream->streamId());
    std::lock_guard lock(mutex_);
    streams_.push_back(stream);
    for (const auto& track : stream->videoTracks())
        senders_.push_back(std::make_shared<RtpSender>(track->trackId(), QStringLiteral("video")));
    for (const auto& track : stream->audioTracks())
        senders_.push_back(std::make_shared<RtpSender>(track->trackId(), QStringLiteral("audio")));
}

void ScriptedPeerConnection::removeStream(const std::shared_ptr<MediaStream>& stream)
{
    call(QStringLiteral("removeStream:") + stream->streamId());
    std::lock_guard lock(mutex_);
    streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
}

std::vector<std::shared_ptr<MediaStream>> ScriptedPeerConnection::localStreams() const
{
    std::lock_guard lock(mutex_);
    return streams_;
}

void ScriptedPeerConnection::offer(const MediaConstraints& constraints, SdpCompletion completion)
{
    call(QStringLiteral("offer"));
    std::lock_guard lock(mutex_);
    lastConstraints_ = constraints;
    pendingOffer_ = std::move(completion);
}

void ScriptedPeerConnection::answer(const MediaConstraints& constraints, SdpCompletion completion)
{
    call(QStringLiteral("answer"));
    std::lock_guard lock(mutex_);
    lastConstraints_ = constraints;
    pendingAnswer_ = std::move(completion);
}

void ScriptedPeerConnection::setLocalDescription(const SessionDescription& description, Completion completion)
{
    call(QStringLiteral("setLocal:") + description.sdp);
    std::lock_guard lock(mutex_);
    pendingLocal_ = std::move(completion);
}

void ScriptedPeerConnection::setRemoteDescription(const SessionDescription& description, Completion completion)
{
    call(QStringLiteral("setRemote:") + description.sdp);
    std::lock_guard lock(mutex_);
    remoteRequest_ = description;
    pendingRemote_ = std::move(completion);
}

std::optional<SessionDescription> ScriptedPeerConnection::remoteDescription() const
{
    std::lock_guard lock(mutex_);
    return remote_;
}

void ScriptedPeerConnection::addIceCandidate(const IceCandidate& candidate, Completion completion)
{
    {
        std::lock_guard lock(mutex_);
        added_.push_back(candidate);
    }
    if (completion)
        completion(std::nullopt);
}

std::vector<std::shared_ptr<RtpSender>> ScriptedPeerConnection::senders() const
{
    std::lock_guard lock(mutex_);
    return senders_;
}

void ScriptedPeerConnection::close()
{
    call(QStringLiteral("close"));
}

void ScriptedPeerConnection::clearObserver()
{
    std::lock_guard lock(mutex_);
    observer_ = nullptr;
}

PeerConnectionResult ScriptedPeerConnectionFactory::makePeerConnection(const RTCConfiguration& config,
                                                                       const MediaConstraints& constraintsGiven,
                                                                       PeerConnectionObserver* observer)
{
    configuration = config;
    constraints = constraintsGiven;
    if (failPeerConnection || failure)
        return {nullptr, failure.value_or(PeerConnectionFailure{PeerConnectionError::MissingComponent,
                                                                QStringLiteral("scriptedelement"), QString()})};
    connection = std::make_shared<ScriptedPeerConnection>(observer);
    return {connection, std::nullopt};
}

ScriptedEngineScope::ScriptedEngineScope()
{
    PeerConnectionFactory::setMaker([factory = factory](const PeerConnectionFactory::Options& options) {
        factory->options = options;
        return factory;
    });
}

ScriptedEngineScope::~ScriptedEngineScope()
{
    PeerConnectionFactory::setMaker(nullptr);
}

} // namespace lc::test
