#pragma once

// One frame as it travels through a stream: the picture, its format description and its timing. Immutable
// once made and shared by pointer, so a forwarded frame is the very frame that was queued.

#include "platform/cmio/FormatDescription.h"
#include "platform/cmio/ImageBuffer.h"
#include "platform/cmio/MediaTime.h"

#include <memory>

namespace lc::cmio {

struct SampleTiming {
    MediaTime duration;
    MediaTime presentationTimeStamp;
    MediaTime decodeTimeStamp;

    bool operator==(const SampleTiming&) const = default;
};

class SampleBuffer {
public:
    // A ready sample for `image`; nullptr when `format` does not describe the picture.
    static std::shared_ptr<const SampleBuffer> makeReady(std::shared_ptr<ImageBuffer> image,
        const VideoFormatDescription& format, const SampleTiming& timing);

    const std::shared_ptr<ImageBuffer>& imageBuffer() const { return image_; }
    const VideoFormatDescription& formatDescription() const { return format_; }
    const SampleTiming& timing() const { return timing_; }
    const MediaTime& presentationTimeStamp() const { return timing_.presentationTimeStamp; }

private:
    SampleBuffer(std::shared_ptr<ImageBuffer> image, const VideoFormatDescription& format, const SampleTiming& timing)
        : image_(std::move(image)), format_(format), timing_(timing)
    {
    }

    std::shared_ptr<ImageBuffer> image_;
    VideoFormatDescription format_;
    SampleTiming timing_;
};

using SampleBufferRef = std::shared_ptr<const SampleBuffer>;

} // namespace lc::cmio
