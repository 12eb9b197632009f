#include "platform/webrtc/GstCodecChoice.h"

#include <QStringList>

namespace lc {
namespace {

constexpr int kH264PayloadType = 96;
constexpr int kVp8PayloadType = 97;
constexpr int kVp9PayloadType = 98;
constexpr int kOpusPayloadType = 111;

QString videoCaps(const QString& preferred)
{
    // Level 5.1 (profile-level-id 42e033): the level reaches the encoder through the payloader's caps, and
    // level 3.1 stops it at 1280x720, so a full-size cast of a larger display would never start. The
    // board is told its own fixed profile whatever this says (the SDP's format line is rewritten).
    const QString h264 = QStringLiteral(
                             "application/x-rtp,media=video,encoding-name=H264,clock-rate=90000,payload=%1,"
                             "packetization-mode=(string)1,profile-level-id=(string)42e033,"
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

QString audioCaps()
{
    return QStringLiteral("application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,encoding-params=(string)2,"
                          "payload=%1")
        .arg(kOpusPayloadType);
}

GstDescriptionRef remoteDescription(GstElement* webrtc)
{
    GstDescriptionRef remote;
    g_object_get(webrtc, "remote-description", remote.out(), nullptr);
    return remote;
}

} // namespace

GstCapsRef GstCodecChoice::offerCaps(bool video, const QString& preferred)
{
    const QString text = video ? videoCaps(preferred) : audioCaps();
    return GstCapsRef::take(gst_caps_from_string(text.toUtf8().constData()));
}

bool GstCodecChoice::canSend(const QString& encodingName, bool video)
{
    const QString name = encodingName.toUpper();
    return video ? name == QLatin1String("H264") || name == QLatin1String("VP8") || name == QLatin1String("VP9")
                 : name == QLatin1String("OPUS");
}

int GstCodecChoice::remoteMediaCount(GstElement* webrtc)
{
    const GstDescriptionRef remote = remoteDescription(webrtc);
    return remote ? static_cast<int>(gst_sdp_message_medias_len(remote->sdp)) : 0;
}

GstCapsRef GstCodecChoice::sendableOfferCaps(GstElement* webrtc, int mline, bool video)
{
    const GstDescriptionRef remote = remoteDescription(webrtc);
    if (!remote)
        return nullptr;
    const GstSDPMedia* media = gst_sdp_message_get_media(remote->sdp, static_cast<guint>(mline));
    const char* kind = video ? "video" : "audio";
    if (!media || g_strcmp0(gst_sdp_media_get_media(media), kind) != 0)
        return nullptr;
    GstCapsRef result = GstCapsRef::take(gst_caps_new_empty());
    for (guint f = 0; f < gst_sdp_media_formats_len(media); ++f) {
        const int pt = QString::fromUtf8(gst_sdp_media_get_format(media, f)).toInt();
        GstCapsRef caps = GstCapsRef::take(gst_sdp_media_get_caps_from_media(media, pt));
        if (!caps)
            continue;
        GstStructure* structure = gst_caps_get_structure(caps.get(), 0);
        if (!canSend(QString::fromUtf8(gst_structure_get_string(structure, "encoding-name")), video))
            continue;
        gst_structure_set_name(structure, "application/x-rtp");
        gst_structure_set(structure, "media", G_TYPE_STRING, kind, nullptr);
        gst_caps_append(result.get(), caps.release());
    }
    if (gst_caps_is_empty(result.get()))
        return nullptr;
    return result;
}

std::optional<GstCodecChoice::Sending> GstCodecChoice::answered(const GstSDPMessage* answer, int mline, bool video)
{
    const GstSDPMedia* media = gst_sdp_message_get_media(answer, static_cast<guint>(mline));
    if (!media)
        return std::nullopt;
    for (guint f = 0; f < gst_sdp_media_formats_len(media); ++f) {
        const int pt = QString::fromUtf8(gst_sdp_media_get_format(media, f)).toInt();
        const GstCapsRef caps = GstCapsRef::take(gst_sdp_media_get_caps_from_media(media, pt));
        if (!caps)
            continue;
        const QString name =
            QString::fromUtf8(gst_structure_get_string(gst_caps_get_structure(caps.get(), 0), "encoding-name")).toUpper();
        if (canSend(name, video))
            return Sending{name, pt};
    }
    return std::nullopt;
}

} // namespace lc
