#include "platform/webrtc/GstSenders.h"

#include "platform/foundation/Log.h"

#include <algorithm>

namespace lc {
namespace {

constexpr guint kFecPercentage = 10;

bool wants(const MediaConstraints& constraints, const char* key)
{
    return constraints.mandatory.value(QLatin1String(key)) == QLatin1String("true");
}

} // namespace

GstSenders::GstSenders(GstElement* pipeline, GstElement* webrtc, Settings settings)
    : pipeline_(pipeline), webrtc_(webrtc), settings_(std::move(settings))
{
}

void GstSenders::addStream(const std::shared_ptr<MediaStream>& stream)
{
    std::lock_guard lock(mutex_);
    auto add = [&](std::shared_ptr<GstSendBranch> branch) {
        branch->setBweBounds(bwe_);
        branches_.push_back(std::move(branch));
    };
    for (const auto& track : stream->videoTracks())
        add(GstSendBranch::forVideo(track));
    for (const auto& track : stream->audioTracks())
        add(GstSendBranch::forAudio(track));
}

void GstSenders::setBweBitrates(int minBps, int currentBps, int maxBps)
{
    std::lock_guard lock(mutex_);
    bwe_ = {minBps, currentBps, maxBps};
    for (const auto& branch : branches_)
        branch->setBweBounds(bwe_);
}

std::vector<std::shared_ptr<RtpSender>> GstSenders::rtpSenders() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<RtpSender>> result;
    for (const auto& branch : branches_)
        result.push_back(branch->sender());
    return result;
}

GstCapsRef GstSenders::claimOfferMline(GstSendBranch& branch)
{
    const int count = GstCodecChoice::remoteMediaCount(webrtc_);
    for (int mline = 0; mline < count; ++mline) {
        const bool claimed = std::any_of(branches_.begin(), branches_.end(),
                                         [&](const auto& other) { return other->offerMline == mline; });
        if (claimed)
            continue;
        if (GstCapsRef offered = GstCodecChoice::sendableOfferCaps(webrtc_, mline, branch.isVideo())) {
            branch.offerMline = mline;
            return offered;
        }
    }
    return nullptr;
}

void GstSenders::attachTransceivers(bool answering, const MediaConstraints& constraints)
{
    std::lock_guard lock(mutex_);
    bool hasVideoSend = false;
    for (const auto& branch : branches_) {
        hasVideoSend = hasVideoSend || branch->isVideo();
        if (branch->isAttached())
            continue;
        GstCapsRef offered;
        if (answering && !(offered = claimOfferMline(*branch)))
            continue;
        const bool receive = answering || wants(constraints, branch->isVideo() ? "OfferToReceiveVideo"
                                                                               : "OfferToReceiveAudio");
        configure(*branch, receive, std::move(offered));
    }
    if (!answering && !hasVideoSend && wants(constraints, "OfferToReceiveVideo")) {
        const GstCapsRef caps = GstCodecChoice::offerCaps(true, settings_.preferredCodec);
        GstTransceiverRef transceiver;
        g_signal_emit_by_name(webrtc_, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps.get(),
                              transceiver.out());
    }
}

void GstSenders::configure(GstSendBranch& branch, bool receive, GstCapsRef offered)
{
    GstPadRef sinkPad = GstPadRef::take(gst_element_request_pad_simple(webrtc_, "sink_%u"));
    if (!sinkPad) {
        LC_LOG_WARN("[GstSenders] no {} sender pad", branch.kind());
        return;
    }
    GstTransceiverRef transceiver;
    g_object_get(sinkPad.get(), "transceiver", transceiver.out(), nullptr);
    g_object_set(transceiver.get(), "direction",
                 receive ? GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV : GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY,
                 nullptr);
    if (branch.isVideo()) {
        // webrtcbin has no flexible FEC; when it is asked for, protect video with RED/ULPFEC
        // instead. Retransmission on NACK is always on, as in browsers.
        g_object_set(transceiver.get(), "do-nack", TRUE, nullptr);
        if (settings_.fieldTrials.value(QStringLiteral("WebRTC-FlexFEC-03")) == QLatin1String("Enabled"))
            g_object_set(transceiver.get(), "fec-type", GST_WEBRTC_FEC_TYPE_ULP_RED, "fec-percentage", kFecPercentage,
                         nullptr);
    }
    const GstCapsRef preferences =
        offered ? std::move(offered) : GstCodecChoice::offerCaps(branch.isVideo(), settings_.preferredCodec);
    g_object_set(transceiver.get(), "codec-preferences", preferences.get(), nullptr);
    branch.attach(std::move(sinkPad), std::move(transceiver));
}

void GstSenders::linkNegotiated()
{
    GstDescriptionRef local;
    GstDescriptionRef remote;
    g_object_get(webrtc_, "current-local-description", local.out(), "current-remote-description", remote.out(), nullptr);
    const GstWebRTCSessionDescription* answer = nullptr;
    if (local && local->type == GST_WEBRTC_SDP_TYPE_ANSWER)
        answer = local.get();
    else if (remote && remote->type == GST_WEBRTC_SDP_TYPE_ANSWER)
        answer = remote.get();
    if (!answer)
        return;
    std::lock_guard lock(mutex_);
    if (stopped_)
        return;
    for (const auto& branch : branches_)
        if (branch->isAttached() && !branch->isLinked())
            linkBranch(*branch, answer->sdp);
}

void GstSenders::linkBranch(GstSendBranch& branch, const GstSDPMessage* answer)
{
    GstWebRTCRTPTransceiverDirection direction;
    guint mline;
    g_object_get(branch.transceiver(), "current-direction", &direction, "mlineindex", &mline, nullptr);
    if (direction != GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV &&
        direction != GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY)
        return;
    const auto sending = GstCodecChoice::answered(answer, static_cast<int>(mline), branch.isVideo());
    if (!sending) {
        LC_LOG_WARN("[GstSenders] the answer offers no {} codec we can send", branch.kind());
        return;
    }
    branch.link(pipeline_, *sending, settings_.audioSource);
}

void GstSenders::stop()
{
    std::lock_guard lock(mutex_);
    stopped_ = true;
    for (const auto& branch : branches_)
        branch->stop();
}

} // namespace lc
