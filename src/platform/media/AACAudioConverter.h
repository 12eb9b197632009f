#pragma once

// Decodes raw AAC-LC packets (no ADTS header) of one stream format into interleaved stereo float PCM at the
// stream's sample rate. Mono is copied to both channels, more channels are mixed down.

#include <cstdint>
#include <memory>
#include <vector>

namespace lc {

class AACAudioConverter {
public:
    // Null when the decoder refuses the format. `sampleRate` must be one of the AAC sampling rates.
    static std::unique_ptr<AACAudioConverter> create(int sampleRate, int channels, int* status = nullptr);
    ~AACAudioConverter();
    AACAudioConverter(const AACAudioConverter&) = delete;
    AACAudioConverter& operator=(const AACAudioConverter&) = delete;

    // Decodes one packet; appends two samples per decoded frame to `stereo`. Returns 0 or a negative code.
    int convert(const uint8_t* packet, size_t size, std::vector<float>& stereo);

    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }

private:
    struct Context;
    AACAudioConverter(int sampleRate, int channels, std::unique_ptr<Context> context);
    std::unique_ptr<Context> context_;
    int sampleRate_;
    int channels_;
};

} // namespace lc
