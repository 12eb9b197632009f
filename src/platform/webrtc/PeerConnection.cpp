#include "platform/webrtc/PeerConnection.h"

#include "platform/webrtc/GstPeerConnectionFactory.h"

namespace lc {
namespace {

std::mutex makerMutex;
PeerConnectionFactory::Maker& maker()
{
    static PeerConnectionFactory::Maker instance;
    return instance;
}

} // namespace

RtpSender::RtpSender(QString trackId, QString kind) : trackId_(std::move(trackId)), kind_(std::move(kind))
{
    parameters_.encodings.emplace_back();
}

RtpParameters RtpSender::parameters() const
{
    std::lock_guard lock(mutex_);
    return parameters_;
}

void RtpSender::setParameters(const RtpParameters& parameters)
{
    std::function<void(const RtpParameters&)> listener;
    {
        std::lock_guard lock(mutex_);
        parameters_ = parameters;
        listener = listener_;
    }
    if (listener)
        listener(parameters);
}

void RtpSender::setParametersListener(std::function<void(const RtpParameters&)> listener)
{
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

std::shared_ptr<PeerConnectionFactory> PeerConnectionFactory::create(const Options& options)
{
    Maker custom;
    {
        std::lock_guard lock(makerMutex);
        custom = maker();
    }
    if (custom)
        return custom(options);
    return std::make_shared<GstPeerConnectionFactory>(options);
}

void PeerConnectionFactory::setMaker(Maker newMaker)
{
    std::lock_guard lock(makerMutex);
    maker() = std::move(newMaker);
}

std::shared_ptr<PeerConnection> PeerConnectionFactory::peerConnection(const RTCConfiguration& configuration,
                                                                      const MediaConstraints& constraints,
                                                                      PeerConnectionObserver* observer)
{
    return makePeerConnection(configuration, constraints, observer).connection;
}

std::shared_ptr<MediaStream> PeerConnectionFactory::mediaStream(const QString& streamId)
{
    return std::make_shared<MediaStream>(streamId);
}

std::shared_ptr<VideoSource> PeerConnectionFactory::videoSource()
{
    return std::make_shared<VideoSource>();
}

std::shared_ptr<VideoTrack> PeerConnectionFactory::videoTrack(const std::shared_ptr<VideoSource>& source,
                                                              const QString& trackId)
{
    return std::make_shared<VideoTrack>(trackId, source);
}

std::shared_ptr<AudioTrack> PeerConnectionFactory::audioTrack(const QString& trackId)
{
    return std::make_shared<AudioTrack>(trackId);
}

QString PeerConnectionFailure::description() const
{
    switch (error) {
    case PeerConnectionError::MissingComponent:
        return package.isEmpty() ? QStringLiteral("missing component %1").arg(component)
                                 : QStringLiteral("missing component %1 (package %2)").arg(component, package);
    case PeerConnectionError::DidNotStart: return QStringLiteral("the peer connection did not start");
    }
    return QStringLiteral("unknown failure");
}

QString iceConnectionStateName(IceConnectionState state)
{
    switch (state) {
    case IceConnectionState::New: return QStringLiteral("new");
    case IceConnectionState::Checking: return QStringLiteral("checking");
    case IceConnectionState::Connected: return QStringLiteral("connected");
    case IceConnectionState::Completed: return QStringLiteral("completed");
    case IceConnectionState::Failed: return QStringLiteral("failed");
    case IceConnectionState::Disconnected: return QStringLiteral("disconnected");
    case IceConnectionState::Closed: return QStringLiteral("closed");
    case IceConnectionState::Count: return QStringLiteral("count");
    }
    return QString::number(static_cast<int>(state));
}

QString signalingStateName(SignalingState state)
{
    switch (state) {
    case SignalingState::Stable: return QStringLiteral("stable");
    case SignalingState::HaveLocalOffer: return QStringLiteral("have-local-offer");
    case SignalingState::HaveLocalPrAnswer: return QStringLiteral("have-local-pranswer");
    case SignalingState::HaveRemoteOffer: return QStringLiteral("have-remote-offer");
    case SignalingState::HaveRemotePrAnswer: return QStringLiteral("have-remote-pranswer");
    case SignalingState::Closed: return QStringLiteral("closed");
    }
    return QString::number(static_cast<int>(state));
}

} // namespace lc
