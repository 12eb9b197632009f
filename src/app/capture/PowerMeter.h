#pragma once

// RMS and peak level, in dB relative to full scale, of every channel of the latest audio buffer.

#include "app/capture/MeterTable.h"
#include "platform/media/SampleBuffer.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace lc {

struct AudioLevels {
    float level = 0.0f;
    float peakLevel = 0.0f;
};

class AudioLevelProvider {
public:
    virtual ~AudioLevelProvider() = default;
    virtual AudioLevels currentLevels() const = 0;
};

// A view of PCM audio laid out as a capture buffer is: one pointer per channel, samples `stride` apart.
// Exactly one of the three channel-data lists is used, in the order float, 16-bit, 32-bit.
struct PCMBufferView {
    int channelCount = 0;
    int frameLength = 0;
    int stride = 1;
    std::vector<const float*> floatChannelData;
    std::vector<const int16_t*> int16ChannelData;
    std::vector<const int32_t*> int32ChannelData;

    // Interleaved float or 16-bit samples from a decoded buffer.
    static PCMBufferView fromSampleBuffer(const SampleBuffer& buffer);
};

class PowerMeter : public AudioLevelProvider {
public:
    static constexpr float kMinLevel = 1.0e-8f;

    struct PowerLevels {
        float average = 0.0f; // dB of the RMS value
        float peak = 0.0f;    // dB of the largest sample
    };

    void process(const PCMBufferView& buffer);
    void clearValues();
    std::vector<PowerLevels> values() const;
    // The loudest channel on the meter's 0..1 scale; zeros when nothing was measured.
    AudioLevels currentLevels() const override;

    const MeterTable meterTableAverage;
    const MeterTable meterTablePeak;

private:
    mutable std::mutex mutex_; // process() and clearValues() run on different threads
    std::vector<PowerLevels> values_;
};

} // namespace lc
