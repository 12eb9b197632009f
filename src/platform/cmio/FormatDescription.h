#pragma once

// What a stream carries: a video format (pixel format and size) or an audio format (linear PCM).

#include "platform/cmio/FourCharCode.h"
#include "platform/cmio/ImageBuffer.h"

#include <cstdint>
#include <optional>

namespace lc::cmio {

struct VideoFormatDescription {
    FourCharCode pixelFormat = 0;
    int width = 0;
    int height = 0;

    // A description of a picture of this size and format; nothing for a size out of range.
    static std::optional<VideoFormatDescription> make(FourCharCode pixelFormat, int width, int height);
    static VideoFormatDescription forImageBuffer(const ImageBuffer& buffer)
    {
        return {buffer.pixelFormat(), buffer.width(), buffer.height()};
    }
    bool matches(const ImageBuffer& buffer) const
    {
        return buffer.pixelFormat() == pixelFormat && buffer.width() == width && buffer.height() == height;
    }
    bool operator==(const VideoFormatDescription&) const = default;
};

struct AudioStreamDescription {
    double sampleRate = 0;
    FourCharCode formatId = 0;
    bool signedInteger = false;
    bool packed = false;
    std::uint32_t bytesPerPacket = 0;
    std::uint32_t framesPerPacket = 0;
    std::uint32_t bytesPerFrame = 0;
    std::uint32_t channelsPerFrame = 0;
    std::uint32_t bitsPerChannel = 0;
};

struct AudioFormatDescription {
    AudioStreamDescription stream;

    // Nothing when the description is not a consistent linear PCM layout.
    static std::optional<AudioFormatDescription> make(const AudioStreamDescription& description);
};

namespace audioFormat {
constexpr FourCharCode linearPCM = makeFourCharCode("lpcm");
}

} // namespace lc::cmio
