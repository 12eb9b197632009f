#pragma once

// Decodes the board's microphone stream, one ADTS frame per message, into interleaved stereo float PCM.
// One converter serves the stream while its sample rate and channel count stay the same.

#include "platform/media/AACAudioConverter.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lc {

// What an ADTS header says about the stream.
struct ADTSHeader {
    int headerLength = 7; // 9 with the CRC
    double sampleRate = 0.0;
    uint32_t channels = 0;

    // Empty when the bytes do not start with a header (fewer than 9 bytes, or no sync word).
    static std::optional<ADTSHeader> parse(const QByteArray& frame);
};

class AACCMSampleDecoder {
public:
    using AudioPlaybackCallback = std::function<void(const std::vector<float>& samples)>;

    explicit AACCMSampleDecoder(AudioPlaybackCallback callback = {});

    // Decodes one frame; the samples reach the callback later on the main queue. Bad frames are dropped.
    void decodeADTSFrame(const QByteArray& frame);

    // What every delivered sample goes through: NaN and infinities become 0, the rest is kept within -1..1.
    static void clampSamples(std::vector<float>& samples);

    double lastSampleRate() const { return lastSampleRate_; }
    uint32_t lastChannels() const { return lastChannels_; }
    bool hasAudioConverter() const { return audioConverter_ != nullptr; }

private:
    static std::unique_ptr<AACAudioConverter> createAudioConverter(double sampleRate, uint32_t channels);

    std::unique_ptr<AACAudioConverter> audioConverter_;
    double lastSampleRate_ = 0.0;
    uint32_t lastChannels_ = 0;
    AudioPlaybackCallback audioPlaybackCallback_;
};

} // namespace lc
