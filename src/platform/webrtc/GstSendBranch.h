#pragma once

// One local track on its way out: the webrtcbin sink pad and transceiver it was given, and, once the
// answer fixed the codec, the encode and payload branch feeding that pad. Video frames come from the
// track's VideoSource; the encoder follows the sender's bitrate bounds and the source's frame rate.

#include "platform/webrtc/GstCodecChoice.h"
#include "platform/webrtc/GstRef.h"
#include "platform/webrtc/GstStageTrace.h"
#include "platform/webrtc/PeerConnection.h"

#include <memory>
#include <mutex>

namespace lc {

class GstSendBranch : public std::enable_shared_from_this<GstSendBranch> {
public:
    struct BweBounds {
        int minBps = 0;
        int currentBps = 0;
        int maxBps = 0;
    };

    static std::shared_ptr<GstSendBranch> forVideo(std::shared_ptr<VideoTrack> track);
    static std::shared_ptr<GstSendBranch> forAudio(std::shared_ptr<AudioTrack> track);

    bool isVideo() const { return videoTrack_ != nullptr; }
    QString kind() const { return isVideo() ? QStringLiteral("video") : QStringLiteral("audio"); }
    const std::shared_ptr<RtpSender>& sender() const { return sender_; }

    // The owner's negotiation state, kept here and guarded by the owner's lock.
    void attach(GstPadRef sinkPad, GstTransceiverRef transceiver);
    bool isAttached() const { return static_cast<bool>(sinkPad_); }
    GstWebRTCRTPTransceiver* transceiver() const { return transceiver_.get(); }
    int offerMline = -1; // the remote offer's m-line this sender answers
    bool isLinked() const;

    // Builds the branch for the negotiated codec inside `pipeline` and links it to the sink pad.
    void link(GstElement* pipeline, const GstCodecChoice::Sending& sending, const QString& audioSource);
    void setBweBounds(const BweBounds& bounds);
    // Lets go of the track and the sender; nothing reaches the encoder afterwards.
    void stop();

private:
    GstSendBranch(std::shared_ptr<VideoTrack> video, std::shared_ptr<AudioTrack> audio);
    QString description(const GstCodecChoice::Sending& sending, const QString& audioSource) const;
    void listen();
    void pushFrame(const PixelBuffer& frame);
    void applyBitrate(const RtpParameters& parameters);
    void setEncoderBitrate(int bps); // with mutex_ held
    void setMuted(bool muted);
    GstCapsRef& capsFor(const PixelBuffer& frame);

    std::shared_ptr<VideoTrack> videoTrack_;
    std::shared_ptr<AudioTrack> audioTrack_;
    std::shared_ptr<RtpSender> sender_;
    GstPadRef sinkPad_;
    GstTransceiverRef transceiver_;

    mutable std::mutex mutex_;
    QString codec_;
    GstElementRef branch_;
    GstElementRef encoder_;
    GstElementRef appsrc_;
    GstElementRef volume_;
    BweBounds bwe_;
    bool stopped_ = false;

    // LC_CAST_LATENCY_TRACE only: the frames' times through the branch (set before frames come).
    std::shared_ptr<GstStageTrace> trace_;

    // The caps of the last pushed frame, made again only when size, format or rate change.
    std::mutex capsMutex_;
    GstCapsRef caps_;
    int capsWidth_ = 0;
    int capsHeight_ = 0;
    PixelFormat capsFormat_ = PixelFormat::I420;
    int capsFrameRate_ = 0;
};

} // namespace lc
