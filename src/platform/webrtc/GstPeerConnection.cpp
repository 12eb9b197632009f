#include "platform/webrtc/GstPeerConnection.h"

#include "platform/foundation/Log.h"
#include "platform/webrtc/GstElementCheck.h"
#include "platform/webrtc/GstPeerConnectionFactory.h"
#include "platform/webrtc/GstSignalTrampolines.h"

#include <algorithm>
#include <atomic>

namespace lc {
namespace {

QString sdpText(const GstSDPMessage* sdp)
{
    return takeText(GTextRef::take(gst_sdp_message_as_text(sdp)));
}

std::atomic<int> alivePipelines{0};

void countPipeline(GstElement* pipeline)
{
    const int alive = ++alivePipelines;
    g_object_weak_ref(G_OBJECT(pipeline), [](gpointer, GObject*) { --alivePipelines; }, nullptr);
    LC_LOG_INFO("[GstPeerConnection] pipeline made, {} alive", alive);
}

void logMissing(const PeerConnectionFailure& missing)
{
    if (missing.package.isEmpty())
        LC_LOG_ERROR("[GstPeerConnection] missing GStreamer element: {}", missing.component);
    else
        LC_LOG_ERROR("[GstPeerConnection] missing GStreamer element: {} (package {})", missing.component,
                     missing.package);
}

} // namespace

PeerConnectionResult GstPeerConnection::create(const RTCConfiguration& configuration, const Settings& settings,
                                               PeerConnectionObserver* observer)
{
    GstPeerConnectionFactory::initializeEngine();
    if (auto missing = GstElementCheck::findMissing(settings.audioSource)) {
        logMissing(*missing);
        return {nullptr, missing};
    }
    const PeerConnectionFailure didNotStart{PeerConnectionError::DidNotStart, {}, {}};
    GstElementRef pipeline = gstSink(gst_pipeline_new(nullptr));
    GstElementRef webrtc = gstSink(gst_element_factory_make("webrtcbin", nullptr));
    if (!pipeline || !webrtc) {
        LC_LOG_ERROR("[GstPeerConnection] webrtcbin cannot be made");
        return {nullptr, didNotStart};
    }
    countPipeline(pipeline.get());
    std::shared_ptr<GstPeerConnection> connection(
        new GstPeerConnection(std::move(pipeline), std::move(webrtc), settings, observer));
    if (!connection->start(configuration))
        return {nullptr, didNotStart};
    return {connection, std::nullopt};
}

int GstPeerConnection::pipelinesAlive()
{
    return alivePipelines;
}

GstPeerConnection::GstPeerConnection(GstElementRef pipeline, GstElementRef webrtc, const Settings& settings,
                                     PeerConnectionObserver* observer)
    : pipeline_(std::move(pipeline)),
      webrtc_(std::move(webrtc)),
      senders_(pipeline_.get(), webrtc_.get(), settings),
      receive_(pipeline_.get()),
      observer_(observer)
{
}

GstPeerConnection::~GstPeerConnection()
{
    clearObserver();
    // The last owner may be a callback on one of the pipeline's threads.
    stop(false);
}

bool GstPeerConnection::start(const RTCConfiguration& configuration)
{
    g_object_set(webrtc_.get(), "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency",
                 static_cast<guint>(std::max(0, configuration.receiveLatencyMs)), nullptr);
    for (const auto& server : configuration.iceServers)
        for (const auto& url : server.urls)
            if (url.startsWith(QLatin1String("stun:"))) {
                const QString stun = QStringLiteral("stun://") + url.mid(5);
                g_object_set(webrtc_.get(), "stun-server", stun.toUtf8().constData(), nullptr);
            }
    gst_bin_add(GST_BIN(pipeline_.get()), webrtc_.get());
    handlerIds_ = GstSignalTrampolines::connect(webrtc_.get(), shared_from_this());
    GstSignalTrampolines::logBusMessages(pipeline_.get());
    if (gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        LC_LOG_ERROR("[GstPeerConnection] the peer connection pipeline does not start");
        stop(true);
        return false;
    }
    return true;
}

void GstPeerConnection::stop(bool synchronously)
{
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return;
        closed_ = true;
    }
    senders_.stop();
    receive_.stop();
    GstSignalTrampolines::disconnect(webrtc_.get(), handlerIds_);
    if (synchronously) {
        gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
    } else {
        // One of the pipeline's own threads cannot stop it; its thread pool can.
        gst_element_call_async(
            pipeline_.get(), [](GstElement* element, gpointer) { gst_element_set_state(element, GST_STATE_NULL); },
            nullptr, nullptr);
    }
}

template <typename Call>
void GstPeerConnection::notify(Call&& call)
{
    std::lock_guard lock(observerMutex_);
    if (observer_)
        call(*observer_);
}

void GstPeerConnection::setBweBitrates(int minBps, int currentBps, int maxBps)
{
    senders_.setBweBitrates(minBps, currentBps, maxBps);
}

void GstPeerConnection::addStream(const std::shared_ptr<MediaStream>& stream)
{
    {
        std::lock_guard lock(mutex_);
        localStreams_.push_back(stream);
    }
    senders_.addStream(stream);
}

void GstPeerConnection::removeStream(const std::shared_ptr<MediaStream>& stream)
{
    std::lock_guard lock(mutex_);
    localStreams_.erase(std::remove(localStreams_.begin(), localStreams_.end(), stream), localStreams_.end());
}

std::vector<std::shared_ptr<MediaStream>> GstPeerConnection::localStreams() const
{
    std::lock_guard lock(mutex_);
    return localStreams_;
}

// create-offer and create-answer: the reply carries the description under its type's name.
void GstPeerConnection::createDescription(SdpType type, SdpCompletion completion)
{
    const char* field = type == SdpType::Offer ? "offer" : "answer";
    const GstPromiseRef promise = GstSignalTrampolines::promise(
        [completion = std::move(completion), field, type](const GstPromiseReply& reply) {
            SdpResult result;
            GstDescriptionRef description;
            if (auto error = reply.error())
                result.error = *error;
            else if (reply.structure &&
                     gst_structure_get(reply.structure, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, description.out(),
                                       nullptr) &&
                     description)
                result.description = SessionDescription{type, sdpText(description->sdp)};
            else
                result.error = RtcError{QStringLiteral("no %1").arg(QLatin1String(field))};
            completion(result);
        });
    g_signal_emit_by_name(webrtc_.get(), type == SdpType::Offer ? "create-offer" : "create-answer", nullptr,
                          promise.get());
}

void GstPeerConnection::offer(const MediaConstraints& constraints, SdpCompletion completion)
{
    senders_.attachTransceivers(false, constraints);
    createDescription(SdpType::Offer, std::move(completion));
}

void GstPeerConnection::answer(const MediaConstraints& constraints, SdpCompletion completion)
{
    senders_.attachTransceivers(true, constraints);
    createDescription(SdpType::Answer, std::move(completion));
}

void GstPeerConnection::setDescription(const char* signal, const SessionDescription& description,
                                       Completion completion)
{
    // Callers that do not wait for the outcome may pass no completion.
    if (!completion)
        completion = [](std::optional<RtcError>) {};
    GstSdpMessageRef sdp;
    if (gst_sdp_message_new_from_text(description.sdp.toUtf8().constData(), sdp.out()) != GST_SDP_OK || !sdp) {
        completion(RtcError{QStringLiteral("unreadable session description")});
        return;
    }
    const GstDescriptionRef native = GstDescriptionRef::take(gst_webrtc_session_description_new(
        description.type == SdpType::Offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, sdp.release()));
    const GstPromiseRef promise = GstSignalTrampolines::promise(
        [completion = std::move(completion)](const GstPromiseReply& reply) { completion(reply.error()); });
    g_signal_emit_by_name(webrtc_.get(), signal, native.get(), promise.get());
}

void GstPeerConnection::setLocalDescription(const SessionDescription& description, Completion completion)
{
    setDescription("set-local-description", description, std::move(completion));
}

void GstPeerConnection::setRemoteDescription(const SessionDescription& description, Completion completion)
{
    setDescription("set-remote-description", description, std::move(completion));
}

std::optional<SessionDescription> GstPeerConnection::remoteDescription() const
{
    GstDescriptionRef remote;
    g_object_get(webrtc_.get(), "remote-description", remote.out(), nullptr);
    if (!remote)
        return std::nullopt;
    return SessionDescription{remote->type == GST_WEBRTC_SDP_TYPE_OFFER ? SdpType::Offer : SdpType::Answer,
                              sdpText(remote->sdp)};
}

void GstPeerConnection::addIceCandidate(const IceCandidate& candidate, Completion completion)
{
    QString line = candidate.sdp;
    if (line.startsWith(QLatin1String("a=")))
        line = line.mid(2);
    if (!line.isEmpty())
        g_signal_emit_by_name(webrtc_.get(), "add-ice-candidate",
                              static_cast<guint>(std::max(0, candidate.sdpMLineIndex)), line.toUtf8().constData());
    if (completion)
        completion(std::nullopt);
}

std::vector<std::shared_ptr<RtpSender>> GstPeerConnection::senders() const
{
    return senders_.rtpSenders();
}

void GstPeerConnection::close()
{
    stop(true);
    notify([](PeerConnectionObserver& observer) { observer.didChangeSignalingState(SignalingState::Closed); });
}

void GstPeerConnection::clearObserver()
{
    std::lock_guard lock(observerMutex_);
    observer_ = nullptr;
}

void GstPeerConnection::iceCandidate(int mlineIndex, const QString& candidate)
{
    IceCandidate local{candidate, mlineIndex, QString()};
    GstDescriptionRef description;
    g_object_get(webrtc_.get(), "local-description", description.out(), nullptr);
    if (description)
        if (const GstSDPMedia* media = gst_sdp_message_get_media(description->sdp, static_cast<guint>(mlineIndex)))
            local.sdpMid = QString::fromUtf8(gst_sdp_media_get_attribute_val(media, "mid"));
    notify([&](PeerConnectionObserver& observer) { observer.didGenerateIceCandidate(local); });
}

void GstPeerConnection::iceConnectionState(int state)
{
    notify([&](PeerConnectionObserver& observer) { observer.didChangeIceConnectionState(state); });
}

void GstPeerConnection::iceGatheringState(int state)
{
    notify([&](PeerConnectionObserver& observer) { observer.didChangeIceGatheringState(state); });
}

void GstPeerConnection::signalingState(SignalingState state)
{
    // Encoders are linked once the answer fixes the codec and payload type of each sender.
    if (state == SignalingState::Stable)
        senders_.linkNegotiated();
    notify([&](PeerConnectionObserver& observer) { observer.didChangeSignalingState(state); });
}

void GstPeerConnection::negotiationNeeded()
{
    notify([](PeerConnectionObserver& observer) { observer.shouldNegotiate(); });
}

void GstPeerConnection::dataChannel(const QString& label)
{
    notify([&](PeerConnectionObserver& observer) { observer.didOpenDataChannel(label); });
}

void GstPeerConnection::remotePad(GstPad* pad)
{
    if (auto stream = receive_.addPad(pad))
        notify([&](PeerConnectionObserver& observer) { observer.didAddStream(stream); });
}

} // namespace lc
