#pragma once

// A live H.264 encoder: Baseline profile, no frame reordering, no look-ahead, so every frame comes out
// of encodeFrame() already encoded. Pictures of another size or pixel format are scaled and converted.

#include "platform/media/PixelBuffer.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <vector>

namespace lc {

struct H264CompressionSettings {
    int width = 0;
    int height = 0;
    int averageBitRate = 0;       // bit/s
    int expectedFrameRate = 30;   // frames per second, for rate control
    int maxKeyFrameInterval = 120; // frames
};

// One encoded frame: its NAL units without start codes, in stream order. A key frame also carries the
// parameter sets it needs (they are not repeated among the NAL units).
struct EncodedFrame {
    bool keyFrame = false;
    QByteArray sps;
    QByteArray pps;
    std::vector<QByteArray> nalUnits;
};

class H264CompressionSession {
public:
    using Output = std::function<void(const EncodedFrame& frame)>;

    // Null when the encoder cannot be opened with these settings.
    static std::unique_ptr<H264CompressionSession> create(const H264CompressionSettings& settings, Output output);
    ~H264CompressionSession();
    H264CompressionSession(const H264CompressionSession&) = delete;
    H264CompressionSession& operator=(const H264CompressionSession&) = delete;

    // Encodes one picture; its output arrives before the call returns. False when the encoder refused it.
    bool encodeFrame(const PixelBuffer& image);
    // Stops output for good; later frames are refused.
    void invalidate();
    const H264CompressionSettings& settings() const { return settings_; }

    // Splits Annex B data (3- or 4-byte start codes) into NAL units without start codes.
    static std::vector<QByteArray> splitAnnexB(const uint8_t* data, size_t size);

private:
    struct Context;
    H264CompressionSession(const H264CompressionSettings& settings, Output output, std::unique_ptr<Context> context);
    bool deliverPackets();

    H264CompressionSettings settings_;
    Output output_;
    std::unique_ptr<Context> context_;
};

} // namespace lc
