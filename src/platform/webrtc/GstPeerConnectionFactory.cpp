#include "platform/webrtc/GstPeerConnectionFactory.h"

#include "platform/webrtc/GstPeerConnection.h"

#include <mutex>

namespace lc {
namespace {

std::mutex audioSourceMutex;
QString& audioSourceStorage()
{
    static QString description = QStringLiteral("pulsesrc");
    return description;
}

} // namespace

GstPeerConnectionFactory::GstPeerConnectionFactory(Options options) : options_(std::move(options)) {}

void GstPeerConnectionFactory::setAudioSourceDescription(const QString& description)
{
    std::lock_guard lock(audioSourceMutex);
    audioSourceStorage() = description;
}

QString GstPeerConnectionFactory::audioSourceDescription()
{
    std::lock_guard lock(audioSourceMutex);
    return audioSourceStorage();
}

void GstPeerConnectionFactory::initializeEngine()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

int GstPeerConnectionFactory::pipelinesAlive()
{
    return GstPeerConnection::pipelinesAlive();
}

PeerConnectionResult GstPeerConnectionFactory::makePeerConnection(const RTCConfiguration& configuration,
                                                                  const MediaConstraints&,
                                                                  PeerConnectionObserver* observer)
{
    const GstPeerConnection::Settings settings{options_.fieldTrials, options_.preferredCodec, audioSourceDescription()};
    return GstPeerConnection::create(configuration, settings, observer);
}

} // namespace lc
