#include "app/capture/AACCMSampleDecoder.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lc {
namespace {

constexpr std::array<double, 13> kSampleRates = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                                 22050, 16000, 12000, 11025, 8000,  7350};
constexpr double kReservedIndexRate = 48000;
constexpr int kMinimumFrameSize = 9;

} // namespace

std::optional<ADTSHeader> ADTSHeader::parse(const QByteArray& frame)
{
    if (frame.size() < kMinimumFrameSize)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const uint8_t*>(frame.constData());
    if (bytes[0] != 0xFF || bytes[1] < 0xF0)
        return std::nullopt;
    ADTSHeader header;
    header.headerLength = (bytes[1] & 0x01) ? 7 : 9;
    const int rateIndex = (bytes[2] >> 2) & 0x0F;
    header.sampleRate = rateIndex < static_cast<int>(kSampleRates.size()) ? kSampleRates[rateIndex] : kReservedIndexRate;
    const int configuration = ((bytes[2] & 0x01) << 2) | (bytes[3] >> 6);
    header.channels = configuration >= 1 && configuration <= 6 ? static_cast<uint32_t>(configuration) : 2;
    return header;
}

AACCMSampleDecoder::AACCMSampleDecoder(AudioPlaybackCallback callback) : audioPlaybackCallback_(std::move(callback)) {}

std::unique_ptr<AACAudioConverter> AACCMSampleDecoder::createAudioConverter(double sampleRate, uint32_t channels)
{
    int status = 0;
    auto converter = AACAudioConverter::create(static_cast<int>(sampleRate), static_cast<int>(channels), &status);
    if (converter)
        LC_LOG_DEBUG("[AACCMSampleDecoder] AAC Decoder: AudioConverter created successfully");
    else
        LC_LOG_DEBUG("[AACCMSampleDecoder] AAC Decoder: Failed to create AudioConverter: {}", status);
    return converter;
}

void AACCMSampleDecoder::clampSamples(std::vector<float>& samples)
{
    for (float& sample : samples)
        sample = std::isfinite(sample) ? std::clamp(sample, -1.0f, 1.0f) : 0.0f;
}

void AACCMSampleDecoder::decodeADTSFrame(const QByteArray& frame)
{
    if (frame.isEmpty()) {
        LC_LOG_DEBUG("[AACCMSampleDecoder] AAC Decoder: Empty input data");
        return;
    }
    const std::optional<ADTSHeader> header = ADTSHeader::parse(frame);
    if (!header)
        return;
    if (!audioConverter_ || header->sampleRate != lastSampleRate_ || header->channels != lastChannels_) {
        audioConverter_.reset();
        audioConverter_ = createAudioConverter(header->sampleRate, header->channels);
        lastSampleRate_ = header->sampleRate;
        lastChannels_ = header->channels;
        if (!audioConverter_)
            return;
    }
    // A frame that is only a header carries no audio.
    if (frame.size() <= header->headerLength)
        return;
    const auto* payload = reinterpret_cast<const uint8_t*>(frame.constData()) + header->headerLength;
    const size_t payloadSize = static_cast<size_t>(frame.size() - header->headerLength);

    std::vector<float> samples;
    samples.reserve(2048);
    const int status = audioConverter_->convert(payload, payloadSize, samples);
    if (status != 0 || samples.empty())
        return;
    clampSamples(samples);
    if (audioPlaybackCallback_)
        MainQueue::async([callback = audioPlaybackCallback_, samples = std::move(samples)] { callback(samples); });
}

} // namespace lc
