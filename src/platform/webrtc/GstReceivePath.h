#pragma once

// Media from the remote peer. Every source pad webrtcbin adds becomes a remote stream: video is
// depayloaded and decoded for the chosen codec and each picture goes to the track's renderers as a
// PixelBuffer; audio is not played here, only drained.

#include "platform/webrtc/GstRef.h"
#include "platform/webrtc/MediaStream.h"

#include <memory>
#include <mutex>

namespace lc {

class GstReceivePath {
public:
    // The pipeline belongs to the owner and outlives this object.
    explicit GstReceivePath(GstElement* pipeline);

    // Builds the branch behind a new webrtcbin source pad; gives the stream to announce, or none once
    // stopped.
    std::shared_ptr<MediaStream> addPad(GstPad* pad);
    void stop();

private:
    GstElementRef videoBranch(const QString& encodingName, const std::shared_ptr<VideoTrack>& track);

    GstElement* pipeline_;
    std::mutex mutex_;
    int streamCount_ = 0;
    bool stopped_ = false;
};

} // namespace lc
