#pragma once

// The local tracks' senders of one peer connection. Before an offer or an answer each gets a
// transceiver on webrtcbin; once the answer fixes the codec, each gets its encode branch.

#include "platform/webrtc/GstSendBranch.h"

#include <memory>
#include <mutex>
#include <vector>

namespace lc {

class GstSenders {
public:
    struct Settings {
        QMap<QString, QString> fieldTrials;
        QString preferredCodec;
        QString audioSource; // element description of the local audio source
    };

    // Both elements belong to the owner and outlive this object.
    GstSenders(GstElement* pipeline, GstElement* webrtc, Settings settings);

    void addStream(const std::shared_ptr<MediaStream>& stream);
    void setBweBitrates(int minBps, int currentBps, int maxBps);
    std::vector<std::shared_ptr<RtpSender>> rtpSenders() const;

    // A transceiver for every sender that has none yet. An answer only uses m-lines the remote offer
    // has, each for one sender of its kind, with the formats of the offer we can encode.
    void attachTransceivers(bool answering, const MediaConstraints& constraints);
    // Links the branch of every sender the current answer lets send.
    void linkNegotiated();
    void stop();

private:
    GstCapsRef claimOfferMline(GstSendBranch& branch);
    void configure(GstSendBranch& branch, bool receive, GstCapsRef offered);
    void linkBranch(GstSendBranch& branch, const GstSDPMessage* answer);

    GstElement* pipeline_;
    GstElement* webrtc_;
    Settings settings_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<GstSendBranch>> branches_;
    GstSendBranch::BweBounds bwe_;
    bool stopped_ = false;
};

} // namespace lc
