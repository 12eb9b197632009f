#pragma once

// The GStreamer engine: every peer connection is one pipeline around a webrtcbin.

#include "platform/webrtc/PeerConnection.h"

namespace lc {

class GstPeerConnectionFactory : public PeerConnectionFactory {
public:
    explicit GstPeerConnectionFactory(Options options);

    PeerConnectionResult makePeerConnection(const RTCConfiguration& configuration, const MediaConstraints& constraints,
                                            PeerConnectionObserver* observer) override;

    // The element description of the local audio track's source; the default input device unless
    // changed (tests use a silent test source).
    static void setAudioSourceDescription(const QString& description);
    static QString audioSourceDescription();

    // Starts GStreamer once per process; later calls do nothing.
    static void initializeEngine();

    // Pipelines made and not yet finalized. One outliving its connection would keep a webrtcbin with
    // its sockets, threads and encoders.
    static int pipelinesAlive();

private:
    Options options_;
};

} // namespace lc
