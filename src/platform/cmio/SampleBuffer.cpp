#include "platform/cmio/SampleBuffer.h"

namespace lc::cmio {

std::shared_ptr<const SampleBuffer> SampleBuffer::makeReady(std::shared_ptr<ImageBuffer> image,
    const VideoFormatDescription& format, const SampleTiming& timing)
{
    if (!image || !format.matches(*image))
        return nullptr;
    return std::shared_ptr<const SampleBuffer>(new SampleBuffer(std::move(image), format, timing));
}

} // namespace lc::cmio
