#pragma once

// Decodes the board's H.264 stream, one received message (Annex B units) at a time. It keeps no queue,
// clock or thread: each picture reaches the delegate on the feeding thread before the feed returns.

#include "platform/media/H264DecompressionSession.h"
#include "platform/media/PixelBuffer.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace lc {

class VideoFrameDecoderDelegate {
public:
    virtual ~VideoFrameDecoderDelegate() = default;
    // `presentationTimeUs` is Clock::shared() time at the decode, in microseconds.
    virtual void displayDecodedFrame(const PixelBuffer& image, qint64 presentationTimeUs) = 0;
};

class VideoFrameDecoder {
public:
    static constexpr uint8_t kNalSlice = 1;
    static constexpr uint8_t kNalIdr = 5;
    static constexpr uint8_t kNalSps = 7;
    static constexpr uint8_t kNalPps = 8;

    VideoFrameDecoder() = default;
    VideoFrameDecoder(const VideoFrameDecoder&) = delete;
    VideoFrameDecoder& operator=(const VideoFrameDecoder&) = delete;

    // Not kept alive by the decoder; pictures are dropped once it is gone.
    void setDelegate(std::weak_ptr<VideoFrameDecoderDelegate> delegate) { delegate_ = std::move(delegate); }

    // The rule for every received message: too short, or no parameter sets yet and not starting with an SPS,
    // and it is ignored; otherwise it is handled from its first unit.
    void feed(const QByteArray& message);

    using Bytes = std::span<const uint8_t>;

    // Handles the unit whose start code is at `startIndex` and then the units after it.
    void handleNaluType(Bytes buffer, int64_t startIndex, uint8_t naluType);
    // Decodes one slice unit (from its start code to its end) with the current session.
    void decodeFrame(const uint8_t* unit, size_t size);
    bool createFormatDescription(const QByteArray& sps, const QByteArray& pps);
    // `slicesPerPicture`: as H264DecompressionSession::create takes it.
    bool createDecompressionSession(int slicesPerPicture = 0);

    const std::optional<H264FormatDescription>& formatDesc() const { return formatDesc_; }
    bool hasDecompressionSession() const { return decompressionSession_ != nullptr; }

private:
    std::weak_ptr<VideoFrameDecoderDelegate> delegate_;
    std::optional<H264FormatDescription> formatDesc_;
    std::unique_ptr<H264DecompressionSession> decompressionSession_;
};

} // namespace lc
