#pragma once

// Decoded audio: interleaved PCM with its format and a presentation time.

#include <QtGlobal>

#include <cstdint>
#include <vector>

namespace lc {

enum class SampleFormat {
    Float32, // interleaved 32-bit float, -1.0 to 1.0
    Int16,   // interleaved signed 16-bit
};

struct SampleBuffer {
    int sampleRate = 0;
    int channels = 0;
    SampleFormat format = SampleFormat::Float32;
    std::vector<uint8_t> data; // frames * channels * bytes per sample
    qint64 timestampUs = 0;

    int bytesPerSample() const { return format == SampleFormat::Float32 ? 4 : 2; }
    int frameCount() const
    {
        const int frameBytes = channels * bytesPerSample();
        return frameBytes > 0 ? static_cast<int>(data.size()) / frameBytes : 0;
    }
};

} // namespace lc
