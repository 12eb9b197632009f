#include "platform/webrtc/GstSignalTrampolines.h"

#include "platform/foundation/Log.h"

namespace lc {
namespace {

using WeakEvents = std::weak_ptr<GstWebRTCEvents>;

std::shared_ptr<GstWebRTCEvents> target(gpointer data)
{
    return static_cast<WeakEvents*>(data)->lock();
}

template <typename Handler>
gulong connectOne(GstElement* webrtc, const char* signal, Handler handler, const WeakEvents& events)
{
    return g_signal_connect_data(
        webrtc, signal, G_CALLBACK(handler), new WeakEvents(events),
        [](gpointer data, GClosure*) { delete static_cast<WeakEvents*>(data); }, GConnectFlags(0));
}

SignalingState signalingState(GstWebRTCSignalingState state)
{
    switch (state) {
    case GST_WEBRTC_SIGNALING_STATE_STABLE: return SignalingState::Stable;
    case GST_WEBRTC_SIGNALING_STATE_CLOSED: return SignalingState::Closed;
    case GST_WEBRTC_SIGNALING_STATE_HAVE_LOCAL_OFFER: return SignalingState::HaveLocalOffer;
    case GST_WEBRTC_SIGNALING_STATE_HAVE_REMOTE_OFFER: return SignalingState::HaveRemoteOffer;
    case GST_WEBRTC_SIGNALING_STATE_HAVE_LOCAL_PRANSWER: return SignalingState::HaveLocalPrAnswer;
    case GST_WEBRTC_SIGNALING_STATE_HAVE_REMOTE_PRANSWER: return SignalingState::HaveRemotePrAnswer;
    }
    return SignalingState::Closed;
}

void onIceCandidate(GstElement*, guint mlineIndex, gchar* candidate, gpointer data)
{
    if (auto events = target(data))
        events->iceCandidate(static_cast<int>(mlineIndex), QString::fromUtf8(candidate));
}

template <typename State>
State stateProperty(GstElement* webrtc, const char* name)
{
    State state{};
    g_object_get(webrtc, name, &state, nullptr);
    return state;
}

void onIceConnectionState(GstElement* webrtc, GParamSpec*, gpointer data)
{
    if (auto events = target(data))
        events->iceConnectionState(
            static_cast<int>(stateProperty<GstWebRTCICEConnectionState>(webrtc, "ice-connection-state")));
}

// The state that also covers the DTLS handshake: media flows only once it says "connected", so the log
// tells a handshake that never finished from a stream that never arrived.
void onPeerConnectionState(GstElement* webrtc, GParamSpec*, gpointer)
{
    const char* name = "unknown";
    switch (stateProperty<GstWebRTCPeerConnectionState>(webrtc, "connection-state")) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW: name = "new"; break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING: name = "connecting"; break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: name = "connected"; break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED: name = "disconnected"; break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: name = "failed"; break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: name = "closed"; break;
    }
    LC_LOG_INFO("[GstSignalTrampolines] {} connection state {}", GST_OBJECT_NAME(webrtc), name);
}

void onIceGatheringState(GstElement* webrtc, GParamSpec*, gpointer data)
{
    if (auto events = target(data))
        events->iceGatheringState(
            static_cast<int>(stateProperty<GstWebRTCICEGatheringState>(webrtc, "ice-gathering-state")));
}

void onSignalingState(GstElement* webrtc, GParamSpec*, gpointer data)
{
    if (auto events = target(data))
        events->signalingState(signalingState(stateProperty<GstWebRTCSignalingState>(webrtc, "signaling-state")));
}

void onNegotiationNeeded(GstElement*, gpointer data)
{
    if (auto events = target(data))
        events->negotiationNeeded();
}

void onDataChannel(GstElement*, GObject* channel, gpointer data)
{
    auto events = target(data);
    if (!events)
        return;
    GTextRef label;
    g_object_get(channel, "label", label.out(), nullptr);
    events->dataChannel(takeText(std::move(label)));
}

void onPadAdded(GstElement*, GstPad* pad, gpointer data)
{
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    if (auto events = target(data))
        events->remotePad(pad);
}

// Every message is dropped here, and a sync handler that drops a message owns it.
GstBusSyncReply onBusMessage(GstBus*, GstMessage* posted, gpointer)
{
    const GstMessageRef message = GstMessageRef::take(posted);
    const bool error = GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR;
    if (!error && GST_MESSAGE_TYPE(message.get()) != GST_MESSAGE_WARNING)
        return GST_BUS_DROP;
    GErrorRef problem;
    GTextRef debug;
    if (error)
        gst_message_parse_error(message.get(), problem.out(), debug.out());
    else
        gst_message_parse_warning(message.get(), problem.out(), debug.out());
    LC_LOG_WARN("[GstSignalTrampolines] {} from {}: {}", GST_MESSAGE_TYPE_NAME(message.get()),
                GST_OBJECT_NAME(message->src), errorText(problem));
    return GST_BUS_DROP;
}

struct PromiseTask {
    std::function<void(const GstPromiseReply&)> done;
};

void onPromiseChanged(GstPromise* promise, gpointer data)
{
    GstPromiseReply reply;
    reply.replied = gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED;
    if (reply.replied)
        reply.structure = gst_promise_get_reply(promise);
    static_cast<PromiseTask*>(data)->done(reply);
}

} // namespace

std::optional<RtcError> GstPromiseReply::error() const
{
    if (!replied)
        return RtcError{QStringLiteral("the peer connection stopped before answering")};
    if (structure && gst_structure_has_field(structure, "error")) {
        GErrorRef error;
        gst_structure_get(structure, "error", G_TYPE_ERROR, error.out(), nullptr);
        return RtcError{errorText(error)};
    }
    return std::nullopt;
}

std::vector<gulong> GstSignalTrampolines::connect(GstElement* webrtc, const std::weak_ptr<GstWebRTCEvents>& events)
{
    return {
        connectOne(webrtc, "on-ice-candidate", onIceCandidate, events),
        connectOne(webrtc, "notify::ice-connection-state", onIceConnectionState, events),
        connectOne(webrtc, "notify::ice-gathering-state", onIceGatheringState, events),
        connectOne(webrtc, "notify::connection-state", onPeerConnectionState, events),
        connectOne(webrtc, "notify::signaling-state", onSignalingState, events),
        connectOne(webrtc, "on-negotiation-needed", onNegotiationNeeded, events),
        connectOne(webrtc, "on-data-channel", onDataChannel, events),
        connectOne(webrtc, "pad-added", onPadAdded, events),
    };
}

void GstSignalTrampolines::disconnect(GstElement* webrtc, std::vector<gulong>& handlerIds)
{
    for (gulong id : handlerIds)
        g_signal_handler_disconnect(webrtc, id);
    handlerIds.clear();
}

GstPromiseRef GstSignalTrampolines::promise(std::function<void(const GstPromiseReply&)> done)
{
    return GstPromiseRef::take(gst_promise_new_with_change_func(
        onPromiseChanged, new PromiseTask{std::move(done)},
        [](gpointer data) { delete static_cast<PromiseTask*>(data); }));
}

void GstSignalTrampolines::logBusMessages(GstElement* pipeline)
{
    GstBusRef bus = GstBusRef::take(gst_element_get_bus(pipeline));
    gst_bus_set_sync_handler(bus.get(), onBusMessage, nullptr, nullptr);
}

} // namespace lc
