#pragma once

// Which codecs a sender offers, accepts from a remote offer, and finally sends with: the RTP caps
// for webrtcbin's codec preferences and the reading of the negotiated descriptions.

#include "platform/webrtc/GstRef.h"

#include <optional>

namespace lc {

class GstCodecChoice {
public:
    struct Sending {
        QString codec; // "H264", "VP8", "VP9" or "OPUS"
        int payloadType = -1;
    };

    // Our own preference when we offer: H.264, VP8 and VP9 with `preferred` first; Opus for audio.
    static GstCapsRef offerCaps(bool video, const QString& preferred);

    // The formats of the remote offer's m-line that we can encode, in the offer's order; none when the
    // m-line is of the other kind or has nothing we can send.
    static GstCapsRef sendableOfferCaps(GstElement* webrtc, int mline, bool video);
    static int remoteMediaCount(GstElement* webrtc);

    // The first format of the answer's m-line that we can encode; the answer lists them in the order
    // the answerer prefers.
    static std::optional<Sending> answered(const GstSDPMessage* answer, int mline, bool video);

    static bool canSend(const QString& encodingName, bool video);
};

} // namespace lc
