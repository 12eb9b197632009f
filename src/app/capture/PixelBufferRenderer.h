#pragma once

// A renderer that draws nothing: it hands every remote frame's pixel buffer and time to a closure,
// synchronously on the thread that delivers the frame.

#include "platform/webrtc/MediaStream.h"

#include <functional>

namespace lc {

// A time as value / timescale seconds.
struct MediaTime {
    qint64 value = 0;
    qint32 timescale = 1;
    bool operator==(const MediaTime&) const = default;
};

class PixelBufferRenderer : public VideoRenderer {
public:
    static constexpr qint32 kNanosecondTimescale = 1'000'000'000;

    // Set before the renderer is added to a track; not changed afterwards.
    std::function<void(const PixelBuffer&, MediaTime)> onFrameReceived;

    void setSize(int width, int height) override;
    void renderFrame(const VideoFrame* frame) override;
};

} // namespace lc
