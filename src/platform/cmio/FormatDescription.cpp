#include "platform/cmio/FormatDescription.h"

namespace lc::cmio {
namespace {

constexpr int kMaxDimension = 16384;

} // namespace

std::optional<VideoFormatDescription> VideoFormatDescription::make(FourCharCode pixelFormat, int width, int height)
{
    if (pixelFormat == 0 || width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension)
        return std::nullopt;
    return VideoFormatDescription{pixelFormat, width, height};
}

std::optional<AudioFormatDescription> AudioFormatDescription::make(const AudioStreamDescription& d)
{
    if (d.formatId != audioFormat::linearPCM || d.sampleRate <= 0 || d.channelsPerFrame == 0
        || d.framesPerPacket != 1 || d.bitsPerChannel == 0 || d.bitsPerChannel % 8 != 0)
        return std::nullopt;
    if (d.bytesPerFrame != d.channelsPerFrame * d.bitsPerChannel / 8 || d.bytesPerPacket != d.bytesPerFrame)
        return std::nullopt;
    return AudioFormatDescription{d};
}

} // namespace lc::cmio
