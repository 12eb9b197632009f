#include "app/capture/PowerMeter.h"

#include <algorithm>
#include <cmath>

namespace lc {
namespace {

constexpr float kInt16FullScale = 32767.0f;
constexpr float kInt32FullScale = 2147483648.0f;

template <typename Sample>
PowerMeter::PowerLevels measure(const Sample* samples, int count, int stride, float fullScale)
{
    float peak = -INFINITY;
    double sumOfSquares = 0.0;
    for (int i = 0; i < count; ++i) {
        const float value = static_cast<float>(samples[static_cast<size_t>(i) * stride]) / fullScale;
        peak = std::max(peak, value);
        sumOfSquares += static_cast<double>(value) * value;
    }
    float rms = count > 0 ? static_cast<float>(std::sqrt(sumOfSquares / count)) : 0.0f;
    // The largest signed value, not the largest magnitude: all-negative samples read as the floor.
    if (!(peak >= PowerMeter::kMinLevel))
        peak = PowerMeter::kMinLevel;
    if (!(rms >= PowerMeter::kMinLevel))
        rms = PowerMeter::kMinLevel;
    return {20.0f * std::log10(rms), 20.0f * std::log10(peak)};
}

} // namespace

PCMBufferView PCMBufferView::fromSampleBuffer(const SampleBuffer& buffer)
{
    PCMBufferView view;
    view.channelCount = buffer.channels;
    view.frameLength = buffer.frameCount();
    view.stride = std::max(1, buffer.channels);
    for (int channel = 0; channel < buffer.channels; ++channel) {
        if (buffer.format == SampleFormat::Float32)
            view.floatChannelData.push_back(reinterpret_cast<const float*>(buffer.data.data()) + channel);
        else
            view.int16ChannelData.push_back(reinterpret_cast<const int16_t*>(buffer.data.data()) + channel);
    }
    return view;
}

void PowerMeter::process(const PCMBufferView& buffer)
{
    std::vector<PowerLevels> measured;
    const auto channels = static_cast<size_t>(std::max(0, buffer.channelCount));
    const int count = std::max(0, buffer.frameLength);
    const int stride = std::max(1, buffer.stride);
    for (size_t channel = 0; channel < channels; ++channel) {
        if (buffer.floatChannelData.size() >= channels)
            measured.push_back(measure(buffer.floatChannelData[channel], count, stride, 1.0f));
        else if (buffer.int16ChannelData.size() >= channels)
            measured.push_back(measure(buffer.int16ChannelData[channel], count, stride, kInt16FullScale));
        else if (buffer.int32ChannelData.size() >= channels)
            measured.push_back(measure(buffer.int32ChannelData[channel], count, stride, kInt32FullScale));
        else
            break; // no sample data: nothing measured
    }
    if (measured.size() != channels)
        measured.clear();
    std::lock_guard lock(mutex_);
    values_ = std::move(measured);
}

void PowerMeter::clearValues()
{
    std::lock_guard lock(mutex_);
    values_.clear();
}

std::vector<PowerMeter::PowerLevels> PowerMeter::values() const
{
    std::lock_guard lock(mutex_);
    return values_;
}

AudioLevels PowerMeter::currentLevels() const
{
    std::lock_guard lock(mutex_);
    AudioLevels levels;
    for (const PowerLevels& channel : values_) {
        levels.level = std::max(levels.level, meterTableAverage.valueForPower(channel.average));
        levels.peakLevel = std::max(levels.peakLevel, meterTablePeak.valueForPower(channel.peak));
    }
    return levels;
}

} // namespace lc
