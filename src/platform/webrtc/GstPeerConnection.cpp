#include "platform/webrtc/GstPeerConnection.h"

#include "platform/foundation/Log.h"
#include "platform/webrtc/GstPeerConnectionFactory.h"

#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>

#include <algorithm>
#include <mutex>

namespace lc {
namespace {

constexpr int kH264PayloadType = 96;
constexpr int kVp8PayloadType = 97;
constexpr int kVp9PayloadType = 98;
constexpr int kOpusPayloadType = 111;
constexpr int kKeyFrameInterval = 60;
constexpr guint kFecPercentage = 10;

struct LocalSend {
    QString kind; // "video" or "audio"
    std::shared_ptr<VideoTrack> videoTrack;
    std::shared_ptr<AudioTrack> audioTrack;
    std::shared_ptr<RtpSender> sender;
    GstPad* sinkPad = nullptr;
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    GstElement* branch = nullptr;
    GstElement* encoder = nullptr;
    QString codec;
    int offerMline = -1; // the remote offer's m-line this sender answers
};

QString takeError(GError* error)
{
    const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    if (error)
        g_error_free(error);
    return text;
}

QString sdpText(GstWebRTCSessionDescription* description)
{
    gchar* text = gst_sdp_message_as_text(description->sdp);
    const QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

QString videoCodecCaps(const QString& preferred)
{
    const QString h264 = QStringLiteral(
                             "application/x-rtp,media=video,encoding-name=H264,clock-rate=90000,payload=%1,"
                             "packetization-mode=(string)1,profile-level-id=(string)42e01f,"
                             "level-asymmetry-allowed=(string)1")
                             .arg(kH264PayloadType);
    const QString vp8 =
        QStringLiteral("application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,payload=%1").arg(kVp8PayloadType);
    const QString vp9 =
        QStringLiteral("application/x-rtp,media=video,encoding-name=VP9,clock-rate=90000,payload=%1").arg(kVp9PayloadType);
    QStringList order{h264, vp8, vp9};
    const int first = preferred == QLatin1String("VP8") ? 1 : preferred == QLatin1String("VP9") ? 2 : 0;
    order.move(first, 0);
    return order.join(QStringLiteral(";"));
}

QString audioCodecCaps()
{
    return QStringLiteral("application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,encoding-params=(string)2,"
                          "payload=%1")
        .arg(kOpusPayloadType);
}

void setCodecPreferences(GstWebRTCRTPTransceiver* transceiver, const QString& capsText)
{
    GstCaps* caps = gst_caps_from_string(capsText.toUtf8().constData());
    g_object_set(transceiver, "codec-preferences", caps, nullptr);
    gst_caps_unref(caps);
}

// The bitrate the encoder aims at: the board's ceiling, inside the estimation bounds. webrtcbin has
// no bandwidth estimation of its own, so the ceiling is what a clean LAN would converge to.
int targetBitrate(const RtpParameters& parameters, int bweMax, int bweCurrent)
{
    int target = bweCurrent > 0 ? bweCurrent : 3'000'000;
    if (!parameters.encodings.empty()) {
        const auto& encoding = parameters.encodings.front();
        if (encoding.maxBitrateBps)
            target = *encoding.maxBitrateBps;
        if (bweMax > 0)
            target = std::min(target, bweMax);
        if (encoding.minBitrateBps)
            target = std::max(target, *encoding.minBitrateBps);
    }
    return std::max(target, 100'000);
}

GstVideoFormat gstFormat(PixelFormat format)
{
    switch (format) {
    case PixelFormat::I420: return GST_VIDEO_FORMAT_I420;
    case PixelFormat::NV12: return GST_VIDEO_FORMAT_NV12;
    case PixelFormat::BGRA: return GST_VIDEO_FORMAT_BGRA;
    }
    return GST_VIDEO_FORMAT_UNKNOWN;
}

std::optional<PixelFormat> pixelFormat(GstVideoFormat format)
{
    switch (format) {
    case GST_VIDEO_FORMAT_I420: return PixelFormat::I420;
    case GST_VIDEO_FORMAT_NV12: return PixelFormat::NV12;
    case GST_VIDEO_FORMAT_BGRA: return PixelFormat::BGRA;
    default: return std::nullopt;
    }
}

// Wraps the frame's pixels without copying; the buffer keeps the storage alive.
GstSample* sampleFromPixelBuffer(const PixelBuffer& frame)
{
    if (!frame.isValid())
        return nullptr;
    auto* keep = new PixelBuffer(frame);
    const uint8_t* base = keep->plane(0);
    gsize offsets[GST_VIDEO_MAX_PLANES] = {};
    gint strides[GST_VIDEO_MAX_PLANES] = {};
    gsize size = 0;
    for (int p = 0; p < keep->planeCount(); ++p) {
        offsets[p] = static_cast<gsize>(keep->plane(p) - base);
        strides[p] = keep->stride(p);
        size = std::max(size, offsets[p] + static_cast<gsize>(keep->stride(p)) * keep->planeHeight(p));
    }
    GstBuffer* buffer = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, const_cast<uint8_t*>(base), size, 0,
                                                    size, keep, [](gpointer data) { delete static_cast<PixelBuffer*>(data); });
    const GstVideoFormat format = gstFormat(keep->format());
    gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, format, keep->width(), keep->height(),
                                   keep->planeCount(), offsets, strides);
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, gst_video_format_to_string(format),
                                        "width", G_TYPE_INT, keep->width(), "height", G_TYPE_INT, keep->height(),
                                        "framerate", GST_TYPE_FRACTION, 0, 1, nullptr);
    GstSample* sample = gst_sample_new(buffer, caps, nullptr, nullptr);
    gst_buffer_unref(buffer);
    gst_caps_unref(caps);
    return sample;
}

} // namespace

struct GstCore : std::enable_shared_from_this<GstCore> {
    GstElement* pipeline = nullptr;
    GstElement* webrtc = nullptr;
    GstPeerConnection::Settings settings;

    std::recursive_mutex observerMutex;
    PeerConnectionObserver* observer = nullptr;

    mutable std::mutex mutex;
    std::vector<std::shared_ptr<MediaStream>> localStreams;
    std::vector<std::unique_ptr<LocalSend>> sends;
    std::vector<gulong> handlerIds;
    int bweMin = 0;
    int bweCurrent = 0;
    int bweMax = 0;
    int remoteStreamCount = 0;
    bool closed = false;

    ~GstCore()
    {
        for (auto& send : sends) {
            if (send->sinkPad)
                gst_object_unref(send->sinkPad);
            if (send->transceiver)
                gst_object_unref(send->transceiver);
            if (send->encoder)
                gst_object_unref(send->encoder);
        }
        if (pipeline)
            gst_object_unref(pipeline);
    }

    template <typename Call>
    void notify(Call&& call)
    {
        std::lock_guard lock(observerMutex);
        if (observer)
            call(*observer);
    }

    void attachTransceivers(bool answering, const MediaConstraints& constraints);
    void linkNegotiatedSends();
    void linkSend(LocalSend& send, GstSDPMessage* answer);
    void applyBitrate(LocalSend& send, const RtpParameters& parameters);
    void addRemotePad(GstPad* pad);
    void stop(bool synchronously);
};

namespace {

using WeakCore = std::weak_ptr<GstCore>;

gpointer weakHandle(const std::shared_ptr<GstCore>& core)
{
    return new WeakCore(core);
}

void freeWeakHandle(gpointer data, GClosure*)
{
    delete static_cast<WeakCore*>(data);
}

std::shared_ptr<GstCore> lockHandle(gpointer data)
{
    return static_cast<WeakCore*>(data)->lock();
}

template <typename Handler>
gulong connect(GstElement* element, const char* signal, Handler handler, const std::shared_ptr<GstCore>& core)
{
    return g_signal_connect_data(element, signal, G_CALLBACK(handler), weakHandle(core), freeWeakHandle, GConnectFlags(0));
}

void onIceCandidate(GstElement*, guint mlineIndex, gchar* candidate, gpointer data)
{
    auto core = lockHandle(data);
    if (!core)
        return;
    IceCandidate local{QString::fromUtf8(candidate), static_cast<int>(mlineIndex), QString()};
    GstWebRTCSessionDescription* description = nullptr;
    g_object_get(core->webrtc, "local-description", &description, nullptr);
    if (description) {
        if (const GstSDPMedia* media = gst_sdp_message_get_media(description->sdp, mlineIndex))
            local.sdpMid = QString::fromUtf8(gst_sdp_media_get_attribute_val(media, "mid"));
        gst_webrtc_session_description_free(description);
    }
    core->notify([&](PeerConnectionObserver& observer) { observer.didGenerateIceCandidate(local); });
}

void onIceConnectionState(GstElement* webrtc, GParamSpec*, gpointer data)
{
    auto core = lockHandle(data);
    if (!core)
        return;
    GstWebRTCICEConnectionState state;
    g_object_get(webrtc, "ice-connection-state", &state, nullptr);
    core->notify([&](PeerConnectionObserver& observer) { observer.didChangeIceConnectionState(static_cast<int>(state)); });
}

void onIceGatheringState(GstElement* webrtc, GParamSpec*, gpointer data)
{
    auto core = lockHandle(data);
    if (!core)
        return;
    GstWebRTCICEGatheringState state;
    g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
    core->notify([&](PeerConnectionObserver& observer) { observer.didChangeIceGatheringState(static_cast<int>(state)); });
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

void onSignalingState(GstElement* webrtc, GParamSpec*, gpointer data)
{
    auto core = lockHandle(data);
    if (!core)
        return;
    GstWebRTCSignalingState state;
    g_object_get(webrtc, "signaling-state", &state, nullptr);
    // Encoders are linked once the answer fixes the codec and payload type of each sender.
    if (state == GST_WEBRTC_SIGNALING_STATE_STABLE)
        core->linkNegotiatedSends();
    core->notify([&](PeerConnectionObserver& observer) { observer.didChangeSignalingState(signalingState(state)); });
}

void onNegotiationNeeded(GstElement*, gpointer data)
{
    if (auto core = lockHandle(data))
        core->notify([](PeerConnectionObserver& observer) { observer.shouldNegotiate(); });
}

void onDataChannel(GstElement*, GObject* channel, gpointer data)
{
    auto core = lockHandle(data);
    if (!core)
        return;
    gchar* label = nullptr;
    g_object_get(channel, "label", &label, nullptr);
    const QString name = QString::fromUtf8(label);
    g_free(label);
    core->notify([&](PeerConnectionObserver& observer) { observer.didOpenDataChannel(name); });
}

void onPadAdded(GstElement*, GstPad* pad, gpointer data)
{
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    if (auto core = lockHandle(data))
        core->addRemotePad(pad);
}

GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR || GST_MESSAGE_TYPE(message) == GST_MESSAGE_WARNING) {
        GError* error = nullptr;
        gchar* debug = nullptr;
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
            gst_message_parse_error(message, &error, &debug);
        else
            gst_message_parse_warning(message, &error, &debug);
        LC_LOG_WARN("[WebRTC] {} from {}: {}", GST_MESSAGE_TYPE_NAME(message), GST_OBJECT_NAME(message->src),
                    takeError(error));
        g_free(debug);
    }
    return GST_BUS_DROP;
}

struct RemoteVideo {
    WeakCore core;
    std::shared_ptr<VideoTrack> track;
};

GstFlowReturn onRemoteSample(GstAppSink* sink, gpointer data)
{
    auto* remote = static_cast<RemoteVideo*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_EOS;
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (buffer && gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) {
        VideoFrame frame;
        GstClockTime pts = GST_BUFFER_PTS(buffer);
        // Decode times on the pipeline clock (the monotonic system clock), in nanoseconds.
        const GstClockTime base = gst_element_get_base_time(GST_ELEMENT(sink));
        frame.timeStampNs = GST_CLOCK_TIME_IS_VALID(pts) ? static_cast<qint64>(base + pts)
                                                         : static_cast<qint64>(g_get_monotonic_time() * 1000);
        const auto format = pixelFormat(GST_VIDEO_INFO_FORMAT(&info));
        GstVideoFrame mapped;
        if (!format) {
            frame.bufferType = QString::fromUtf8(gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&info)));
            remote->track->deliver(frame);
        } else if (gst_video_frame_map(&mapped, &info, buffer, GST_MAP_READ)) {
            PixelBuffer picture(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info), *format);
            for (int p = 0; p < picture.planeCount(); ++p) {
                const auto* from = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, p));
                const int fromStride = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, p);
                uint8_t* to = picture.mutablePlane(p);
                for (int row = 0; row < picture.planeHeight(p); ++row)
                    std::copy_n(from + static_cast<size_t>(row) * fromStride, picture.planeWidthBytes(p),
                                to + static_cast<size_t>(row) * picture.stride(p));
            }
            gst_video_frame_unmap(&mapped);
            picture.setTimestampUs(frame.timeStampNs / 1000);
            frame.pixelBuffer = picture;
            remote->track->deliver(frame);
        }
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

void onDecodedPad(GstElement*, GstPad* pad, gpointer data)
{
    auto* remote = static_cast<RemoteVideo*>(data);
    auto core = remote->core.lock();
    if (!core)
        return;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    const bool video = caps && g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/");
    if (caps)
        gst_caps_unref(caps);
    if (!video)
        return;
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description(
        "queue ! videoconvert ! appsink name=sink sync=false max-buffers=4 caps=video/x-raw,format={I420,NV12,BGRA}", TRUE,
        &error);
    if (!bin) {
        LC_LOG_ERROR("[WebRTC] cannot build the video output: {}", takeError(error));
        return;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(bin), "sink");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onRemoteSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new RemoteVideo{remote->core, remote->track},
                               [](gpointer p) { delete static_cast<RemoteVideo*>(p); });
    gst_object_unref(sink);
    gst_bin_add(GST_BIN(core->pipeline), bin);
    gst_element_sync_state_with_parent(bin);
    GstPad* sinkPad = gst_element_get_static_pad(bin, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
}

// A reply of nothing is success for the description setters; an interrupted promise is not.
struct PromiseReply {
    bool replied = false;
    const GstStructure* structure = nullptr;
};

struct PromiseTask {
    std::function<void(const PromiseReply&)> done;
};

GstPromise* makePromise(std::function<void(const PromiseReply&)> done)
{
    return gst_promise_new_with_change_func(
        [](GstPromise* promise, gpointer data) {
            PromiseReply reply;
            reply.replied = gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED;
            if (reply.replied)
                reply.structure = gst_promise_get_reply(promise);
            static_cast<PromiseTask*>(data)->done(reply);
            gst_promise_unref(promise);
        },
        new PromiseTask{std::move(done)}, [](gpointer data) { delete static_cast<PromiseTask*>(data); });
}

std::optional<RtcError> replyError(const PromiseReply& reply)
{
    if (!reply.replied)
        return RtcError{QStringLiteral("the peer connection stopped before answering")};
    if (reply.structure && gst_structure_has_field(reply.structure, "error")) {
        GError* error = nullptr;
        gst_structure_get(reply.structure, "error", G_TYPE_ERROR, &error, nullptr);
        return RtcError{takeError(error)};
    }
    return std::nullopt;
}

} // namespace

namespace {

bool canSend(const QString& encodingName, bool video)
{
    const QString name = encodingName.toUpper();
    return video ? name == QLatin1String("H264") || name == QLatin1String("VP8") || name == QLatin1String("VP9")
                 : name == QLatin1String("OPUS");
}

int remoteMediaCount(GstElement* webrtc)
{
    GstWebRTCSessionDescription* remote = nullptr;
    g_object_get(webrtc, "remote-description", &remote, nullptr);
    if (!remote)
        return 0;
    const int count = static_cast<int>(gst_sdp_message_medias_len(remote->sdp));
    gst_webrtc_session_description_free(remote);
    return count;
}

// The remote offer's formats for one m-line that this engine can encode, in the offer's order.
GstCaps* sendableOfferCaps(GstElement* webrtc, guint mline, bool video)
{
    GstWebRTCSessionDescription* remote = nullptr;
    g_object_get(webrtc, "remote-description", &remote, nullptr);
    if (!remote)
        return nullptr;
    GstCaps* result = nullptr;
    const GstSDPMedia* media = gst_sdp_message_get_media(remote->sdp, mline);
    if (media && g_strcmp0(gst_sdp_media_get_media(media), video ? "video" : "audio") == 0) {
        result = gst_caps_new_empty();
        for (guint f = 0; f < gst_sdp_media_formats_len(media); ++f) {
            const int pt = QString::fromUtf8(gst_sdp_media_get_format(media, f)).toInt();
            GstCaps* caps = gst_sdp_media_get_caps_from_media(media, pt);
            if (!caps)
                continue;
            GstStructure* structure = gst_caps_get_structure(caps, 0);
            if (canSend(QString::fromUtf8(gst_structure_get_string(structure, "encoding-name")), video)) {
                gst_structure_set_name(structure, "application/x-rtp");
                gst_structure_set(structure, "media", G_TYPE_STRING, video ? "video" : "audio", nullptr);
                gst_caps_append(result, caps);
            } else {
                gst_caps_unref(caps);
            }
        }
        if (gst_caps_is_empty(result))
            gst_clear_caps(&result);
    }
    gst_webrtc_session_description_free(remote);
    return result;
}

} // namespace

void GstCore::attachTransceivers(bool answering, const MediaConstraints& constraints)
{
    std::lock_guard lock(mutex);
    auto wants = [&](const char* key) { return constraints.mandatory.value(QLatin1String(key)) == QLatin1String("true"); };
    bool hasVideoSend = false;
    for (auto& send : sends) {
        hasVideoSend = hasVideoSend || send->kind == QLatin1String("video");
        if (send->sinkPad)
            continue;
        const bool video = send->kind == QLatin1String("video");
        GstCaps* offered = nullptr;
        if (answering) {
            // Answer with the offer's first unclaimed m-line of this kind, in the formats we can encode.
            for (int mline = 0; !offered && mline < remoteMediaCount(webrtc); ++mline) {
                const bool claimed = std::any_of(sends.begin(), sends.end(),
                                                 [&](const auto& other) { return other->offerMline == mline; });
                if (!claimed && (offered = sendableOfferCaps(webrtc, static_cast<guint>(mline), video)))
                    send->offerMline = mline;
            }
            if (!offered)
                continue;
        }
        send->sinkPad = gst_element_request_pad_simple(webrtc, "sink_%u");
        if (!send->sinkPad) {
            LC_LOG_WARN("[WebRTC] no {} sender pad", send->kind);
            if (offered)
                gst_caps_unref(offered);
            continue;
        }
        g_object_get(send->sinkPad, "transceiver", &send->transceiver, nullptr);
        const bool receive = answering || wants(video ? "OfferToReceiveVideo" : "OfferToReceiveAudio");
        g_object_set(send->transceiver, "direction",
                     receive ? GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV : GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY,
                     nullptr);
        if (video) {
            // webrtcbin has no flexible FEC; when it is asked for, protect video with RED/ULPFEC
            // instead. Retransmission on NACK is always on, as in browsers.
            g_object_set(send->transceiver, "do-nack", TRUE, nullptr);
            if (settings.fieldTrials.value(QStringLiteral("WebRTC-FlexFEC-03")) == QLatin1String("Enabled"))
                g_object_set(send->transceiver, "fec-type", GST_WEBRTC_FEC_TYPE_ULP_RED, "fec-percentage", kFecPercentage,
                             nullptr);
        }
        if (offered) {
            g_object_set(send->transceiver, "codec-preferences", offered, nullptr);
            gst_caps_unref(offered);
        } else {
            setCodecPreferences(send->transceiver, video ? videoCodecCaps(settings.preferredCodec) : audioCodecCaps());
        }
    }
    if (!answering && !hasVideoSend && wants("OfferToReceiveVideo")) {
        GstCaps* caps = gst_caps_from_string(videoCodecCaps(settings.preferredCodec).toUtf8().constData());
        GstWebRTCRTPTransceiver* transceiver = nullptr;
        g_signal_emit_by_name(webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps,
                              &transceiver);
        gst_caps_unref(caps);
        if (transceiver)
            gst_object_unref(transceiver);
    }
}

void GstCore::linkNegotiatedSends()
{
    GstWebRTCSessionDescription* local = nullptr;
    GstWebRTCSessionDescription* remote = nullptr;
    g_object_get(webrtc, "current-local-description", &local, "current-remote-description", &remote, nullptr);
    GstWebRTCSessionDescription* answer = nullptr;
    if (local && local->type == GST_WEBRTC_SDP_TYPE_ANSWER)
        answer = local;
    else if (remote && remote->type == GST_WEBRTC_SDP_TYPE_ANSWER)
        answer = remote;
    if (answer) {
        std::lock_guard lock(mutex);
        for (auto& send : sends)
            if (!closed && send->transceiver && !send->branch)
                linkSend(*send, answer->sdp);
    }
    if (local)
        gst_webrtc_session_description_free(local);
    if (remote)
        gst_webrtc_session_description_free(remote);
}

void GstCore::linkSend(LocalSend& send, GstSDPMessage* answer)
{
    GstWebRTCRTPTransceiverDirection direction;
    guint mline;
    g_object_get(send.transceiver, "current-direction", &direction, "mlineindex", &mline, nullptr);
    if (direction != GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV &&
        direction != GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY)
        return;
    const GstSDPMedia* media = gst_sdp_message_get_media(answer, mline);
    if (!media)
        return;
    // The answer lists the formats in the order the answerer prefers; take the first we can encode.
    int payload = -1;
    for (guint f = 0; f < gst_sdp_media_formats_len(media) && payload < 0; ++f) {
        const int pt = QString::fromUtf8(gst_sdp_media_get_format(media, f)).toInt();
        const GstCaps* caps = gst_sdp_media_get_caps_from_media(media, pt);
        if (!caps)
            continue;
        const QString name = QString::fromUtf8(gst_structure_get_string(gst_caps_get_structure(caps, 0), "encoding-name"))
                                 .toUpper();
        gst_caps_unref(const_cast<GstCaps*>(caps));
        if (canSend(name, send.kind == QLatin1String("video"))) {
            payload = pt;
            send.codec = name;
        }
    }
    if (payload < 0) {
        LC_LOG_WARN("[WebRTC] the answer offers no {} codec we can send", send.kind);
        return;
    }
    QString description;
    if (send.codec == QLatin1String("H264"))
        description = QStringLiteral(
                          "appsrc name=src is-live=true format=time do-timestamp=true ! queue max-size-buffers=2 leaky=downstream "
                          "! videoconvert ! video/x-raw,format=I420 ! x264enc name=enc tune=zerolatency speed-preset=ultrafast "
                          "key-int-max=%1 ! video/x-h264,profile=constrained-baseline,stream-format=byte-stream ! rtph264pay config-interval=-1 "
                          "aggregate-mode=zero-latency pt=%2")
                          .arg(kKeyFrameInterval)
                          .arg(payload);
    else if (send.codec == QLatin1String("VP8") || send.codec == QLatin1String("VP9"))
        description = QStringLiteral("appsrc name=src is-live=true format=time do-timestamp=true ! queue max-size-buffers=2 "
                                     "leaky=downstream ! videoconvert ! video/x-raw,format=I420 ! %1enc name=enc deadline=1 "
                                     "cpu-used=8 keyframe-max-dist=%2 ! rtp%1pay pt=%3")
                          .arg(send.codec.toLower())
                          .arg(kKeyFrameInterval)
                          .arg(payload);
    else
        description = QStringLiteral("%1 ! audioconvert ! audioresample ! volume name=volume ! opusenc name=enc ! "
                                     "rtpopuspay pt=%2")
                          .arg(settings.audioSource)
                          .arg(payload);
    GError* error = nullptr;
    GstElement* branch = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
    if (!branch) {
        LC_LOG_ERROR("[WebRTC] cannot build the {} sender: {}", send.codec, takeError(error));
        return;
    }
    send.branch = branch;
    send.encoder = gst_bin_get_by_name(GST_BIN(branch), "enc");
    gst_bin_add(GST_BIN(pipeline), branch);
    GstPad* src = gst_element_get_static_pad(branch, "src");
    gst_pad_link(src, send.sinkPad);
    gst_object_unref(src);
    applyBitrate(send, send.sender->parameters());

    std::weak_ptr<GstCore> weak = weak_from_this();
    LocalSend* target = &send;
    send.sender->setParametersListener([weak, target](const RtpParameters& parameters) {
        if (auto core = weak.lock()) {
            std::lock_guard lock(core->mutex);
            if (!core->closed)
                core->applyBitrate(*target, parameters);
        }
    });
    if (send.videoTrack) {
        GstElement* appsrc = gst_bin_get_by_name(GST_BIN(branch), "src");
        std::shared_ptr<GstElement> source(appsrc, [](GstElement* e) { gst_object_unref(e); });
        send.videoTrack->source()->setConsumer([source, track = std::weak_ptr<VideoTrack>(send.videoTrack)](
                                                   const PixelBuffer& frame) {
            auto live = track.lock();
            if (!live || !live->isEnabled())
                return;
            if (GstSample* sample = sampleFromPixelBuffer(frame)) {
                gst_app_src_push_sample(GST_APP_SRC(source.get()), sample);
                gst_sample_unref(sample);
            }
        });
    }
    if (send.audioTrack) {
        GstElement* volume = gst_bin_get_by_name(GST_BIN(branch), "volume");
        std::shared_ptr<GstElement> keep(volume, [](GstElement* e) { gst_object_unref(e); });
        g_object_set(volume, "mute", !send.audioTrack->isEnabled(), nullptr);
        send.audioTrack->setEnabledListener([keep](bool enabled) { g_object_set(keep.get(), "mute", !enabled, nullptr); });
    }
    gst_element_sync_state_with_parent(branch);
    LC_LOG_INFO("[WebRTC] sending {} as payload {}", send.codec, payload);
}

void GstCore::applyBitrate(LocalSend& send, const RtpParameters& parameters)
{
    if (!send.encoder || send.kind != QLatin1String("video"))
        return;
    const int bps = targetBitrate(parameters, bweMax, bweCurrent);
    if (send.codec == QLatin1String("H264"))
        g_object_set(send.encoder, "bitrate", static_cast<guint>(bps / 1000), nullptr);
    else
        g_object_set(send.encoder, "target-bitrate", bps, nullptr);
}

void GstCore::addRemotePad(GstPad* pad)
{
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const gchar* media = gst_structure_get_string(gst_caps_get_structure(caps, 0), "media");
    const bool video = media && g_str_equal(media, "video");
    gst_caps_unref(caps);

    int number;
    {
        std::lock_guard lock(mutex);
        if (closed)
            return;
        number = remoteStreamCount++;
    }
    auto stream = std::make_shared<MediaStream>(QStringLiteral("remote%1").arg(number));
    GstElement* consumer = nullptr;
    if (video) {
        auto track = std::make_shared<VideoTrack>(QStringLiteral("remoteVideo%1").arg(number), nullptr);
        stream->addVideoTrack(track);
        consumer = gst_element_factory_make("decodebin", nullptr);
        g_signal_connect_data(consumer, "pad-added", G_CALLBACK(onDecodedPad), new RemoteVideo{weak_from_this(), track},
                              [](gpointer data, GClosure*) { delete static_cast<RemoteVideo*>(data); }, GConnectFlags(0));
    } else {
        // Remote audio is not played here; it is only drained.
        stream->addAudioTrack(std::make_shared<AudioTrack>(QStringLiteral("remoteAudio%1").arg(number)));
        consumer = gst_element_factory_make("fakesink", nullptr);
        g_object_set(consumer, "async", FALSE, "sync", FALSE, nullptr);
    }
    gst_bin_add(GST_BIN(pipeline), consumer);
    gst_element_sync_state_with_parent(consumer);
    GstPad* sinkPad = gst_element_get_static_pad(consumer, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    notify([&](PeerConnectionObserver& observer) { observer.didAddStream(stream); });
}

void GstCore::stop(bool synchronously)
{
    std::vector<std::shared_ptr<MediaStream>> streams;
    {
        std::lock_guard lock(mutex);
        if (closed)
            return;
        closed = true;
        for (auto& send : sends) {
            if (send->videoTrack && send->videoTrack->source())
                send->videoTrack->source()->setConsumer(nullptr);
            if (send->audioTrack)
                send->audioTrack->setEnabledListener(nullptr);
            if (send->sender)
                send->sender->setParametersListener(nullptr);
        }
    }
    for (gulong id : handlerIds)
        g_signal_handler_disconnect(webrtc, id);
    handlerIds.clear();
    if (synchronously) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
    } else {
        // May run on one of the pipeline's own threads, which cannot stop it; its thread pool can.
        gst_element_call_async(pipeline, [](GstElement* element, gpointer) { gst_element_set_state(element, GST_STATE_NULL); },
                               nullptr, nullptr);
    }
}

std::shared_ptr<GstPeerConnection> GstPeerConnection::create(const RTCConfiguration& configuration,
                                                             const Settings& settings, PeerConnectionObserver* observer)
{
    static std::once_flag initOnce;
    std::call_once(initOnce, [] { gst_init(nullptr, nullptr); });

    auto core = std::make_shared<GstCore>();
    core->settings = settings;
    core->observer = observer;
    core->pipeline = gst_pipeline_new(nullptr);
    core->webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (!core->pipeline || !core->webrtc) {
        LC_LOG_ERROR("[WebRTC] webrtcbin is not available");
        if (core->webrtc)
            gst_object_unref(core->webrtc);
        return nullptr;
    }
    gst_object_ref_sink(core->pipeline);
    g_object_set(core->webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency",
                 static_cast<guint>(std::max(0, configuration.receiveLatencyMs)), nullptr);
    for (const auto& server : configuration.iceServers)
        for (const auto& url : server.urls)
            if (url.startsWith(QLatin1String("stun:"))) {
                const QString stun = QStringLiteral("stun://") + url.mid(5);
                g_object_set(core->webrtc, "stun-server", stun.toUtf8().constData(), nullptr);
            }
    gst_bin_add(GST_BIN(core->pipeline), core->webrtc);
    core->handlerIds = {
        connect(core->webrtc, "on-ice-candidate", onIceCandidate, core),
        connect(core->webrtc, "notify::ice-connection-state", onIceConnectionState, core),
        connect(core->webrtc, "notify::ice-gathering-state", onIceGatheringState, core),
        connect(core->webrtc, "notify::signaling-state", onSignalingState, core),
        connect(core->webrtc, "on-negotiation-needed", onNegotiationNeeded, core),
        connect(core->webrtc, "on-data-channel", onDataChannel, core),
        connect(core->webrtc, "pad-added", onPadAdded, core),
    };
    GstBus* bus = gst_element_get_bus(core->pipeline);
    gst_bus_set_sync_handler(bus, onBusMessage, nullptr, nullptr);
    gst_object_unref(bus);
    if (gst_element_set_state(core->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        LC_LOG_ERROR("[WebRTC] the peer connection pipeline does not start");
        core->stop(true);
        return nullptr;
    }
    return std::make_shared<GstPeerConnection>(core);
}

GstPeerConnection::GstPeerConnection(std::shared_ptr<GstCore> core) : core_(std::move(core)) {}

GstPeerConnection::~GstPeerConnection()
{
    clearObserver();
    core_->stop(false);
}

void GstPeerConnection::setBweBitrates(int minBps, int currentBps, int maxBps)
{
    std::lock_guard lock(core_->mutex);
    core_->bweMin = minBps;
    core_->bweCurrent = currentBps;
    core_->bweMax = maxBps;
}

void GstPeerConnection::addStream(const std::shared_ptr<MediaStream>& stream)
{
    std::lock_guard lock(core_->mutex);
    core_->localStreams.push_back(stream);
    for (const auto& track : stream->videoTracks()) {
        auto send = std::make_unique<LocalSend>();
        send->kind = QStringLiteral("video");
        send->videoTrack = track;
        send->sender = std::make_shared<RtpSender>(track->trackId(), send->kind);
        core_->sends.push_back(std::move(send));
    }
    for (const auto& track : stream->audioTracks()) {
        auto send = std::make_unique<LocalSend>();
        send->kind = QStringLiteral("audio");
        send->audioTrack = track;
        send->sender = std::make_shared<RtpSender>(track->trackId(), send->kind);
        core_->sends.push_back(std::move(send));
    }
}

void GstPeerConnection::removeStream(const std::shared_ptr<MediaStream>& stream)
{
    std::lock_guard lock(core_->mutex);
    auto& streams = core_->localStreams;
    streams.erase(std::remove(streams.begin(), streams.end(), stream), streams.end());
}

std::vector<std::shared_ptr<MediaStream>> GstPeerConnection::localStreams() const
{
    std::lock_guard lock(core_->mutex);
    return core_->localStreams;
}

namespace {

// create-offer and create-answer: the reply carries the description under its type's name.
void createDescription(GstElement* webrtc, SdpType type, PeerConnection::SdpCompletion completion)
{
    const char* field = type == SdpType::Offer ? "offer" : "answer";
    GstPromise* promise = makePromise([completion = std::move(completion), field, type](const PromiseReply& reply) {
        SdpResult result;
        GstWebRTCSessionDescription* description = nullptr;
        if (auto error = replyError(reply)) {
            result.error = *error;
        } else if (reply.structure &&
                   gst_structure_get(reply.structure, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr) &&
                   description) {
            result.description = SessionDescription{type, sdpText(description)};
            gst_webrtc_session_description_free(description);
        } else {
            result.error = RtcError{QStringLiteral("no %1").arg(QLatin1String(field))};
        }
        completion(result);
    });
    g_signal_emit_by_name(webrtc, type == SdpType::Offer ? "create-offer" : "create-answer", nullptr, promise);
}

} // namespace

void GstPeerConnection::offer(const MediaConstraints& constraints, SdpCompletion completion)
{
    core_->attachTransceivers(false, constraints);
    createDescription(core_->webrtc, SdpType::Offer, std::move(completion));
}

void GstPeerConnection::answer(const MediaConstraints& constraints, SdpCompletion completion)
{
    core_->attachTransceivers(true, constraints);
    createDescription(core_->webrtc, SdpType::Answer, std::move(completion));
}

namespace {

void setDescription(GstElement* webrtc, const char* signal, const SessionDescription& description,
                    PeerConnection::Completion completion)
{
    GstSDPMessage* sdp = nullptr;
    if (gst_sdp_message_new_from_text(description.sdp.toUtf8().constData(), &sdp) != GST_SDP_OK || !sdp) {
        if (sdp)
            gst_sdp_message_free(sdp);
        completion(RtcError{QStringLiteral("unreadable session description")});
        return;
    }
    GstWebRTCSessionDescription* native = gst_webrtc_session_description_new(
        description.type == SdpType::Offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, sdp);
    GstPromise* promise =
        makePromise([completion = std::move(completion)](const PromiseReply& reply) { completion(replyError(reply)); });
    g_signal_emit_by_name(webrtc, signal, native, promise);
    gst_webrtc_session_description_free(native);
}

} // namespace

void GstPeerConnection::setLocalDescription(const SessionDescription& description, Completion completion)
{
    setDescription(core_->webrtc, "set-local-description", description, std::move(completion));
}

void GstPeerConnection::setRemoteDescription(const SessionDescription& description, Completion completion)
{
    setDescription(core_->webrtc, "set-remote-description", description, std::move(completion));
}

std::optional<SessionDescription> GstPeerConnection::remoteDescription() const
{
    GstWebRTCSessionDescription* remote = nullptr;
    g_object_get(core_->webrtc, "remote-description", &remote, nullptr);
    if (!remote)
        return std::nullopt;
    SessionDescription result{remote->type == GST_WEBRTC_SDP_TYPE_OFFER ? SdpType::Offer : SdpType::Answer,
                              sdpText(remote)};
    gst_webrtc_session_description_free(remote);
    return result;
}

void GstPeerConnection::addIceCandidate(const IceCandidate& candidate, Completion completion)
{
    QString line = candidate.sdp;
    if (line.startsWith(QLatin1String("a=")))
        line = line.mid(2);
    if (line.isEmpty()) {
        if (completion)
            completion(std::nullopt);
        return;
    }
    g_signal_emit_by_name(core_->webrtc, "add-ice-candidate", static_cast<guint>(std::max(0, candidate.sdpMLineIndex)),
                          line.toUtf8().constData());
    if (completion)
        completion(std::nullopt);
}

std::vector<std::shared_ptr<RtpSender>> GstPeerConnection::senders() const
{
    std::lock_guard lock(core_->mutex);
    std::vector<std::shared_ptr<RtpSender>> result;
    for (const auto& send : core_->sends)
        result.push_back(send->sender);
    return result;
}

void GstPeerConnection::close()
{
    core_->stop(true);
    core_->notify([](PeerConnectionObserver& observer) { observer.didChangeSignalingState(SignalingState::Closed); });
}

void GstPeerConnection::clearObserver()
{
    std::lock_guard lock(core_->observerMutex);
    core_->observer = nullptr;
}

GstPeerConnectionFactory::GstPeerConnectionFactory(Options options) : options_(std::move(options)) {}

namespace {
std::mutex audioSourceMutex;
QString& audioSourceStorage()
{
    static QString description = QStringLiteral("pulsesrc");
    return description;
}
} // namespace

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

std::shared_ptr<PeerConnection> GstPeerConnectionFactory::peerConnection(const RTCConfiguration& configuration,
                                                                         const MediaConstraints&,
                                                                         PeerConnectionObserver* observer)
{
    GstPeerConnection::Settings settings{options_.fieldTrials, options_.preferredCodec, audioSourceDescription()};
    return GstPeerConnection::create(configuration, settings, observer);
}

} // namespace lc
