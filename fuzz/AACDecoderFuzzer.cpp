// The board's microphone stream, one ADTS frame a message, through the header reader and the AAC decoder:
// what reaches playback is stereo, finite and within -1..1, whatever the frames say.

#include "FuzzSupport.h"

#include "app/capture/AACCMSampleDecoder.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cmath>

using namespace lc;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietLogs();
    fuzz::ensureApplication();
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t delivered = 0;
    {
        AACCMSampleDecoder decoder([&](const std::vector<float>& samples) {
            LC_FUZZ_EXPECT(samples.size() % 2 == 0, QStringLiteral("odd sample count"));
            for (float sample : samples)
                LC_FUZZ_EXPECT(std::isfinite(sample) && sample >= -1.0f && sample <= 1.0f, QStringLiteral("sample out of range"));
            delivered += samples.size();
        });
        for (const QByteArray& frame : fuzz::lengthPrefixedMessages(data, size)) {
            if (const auto header = ADTSHeader::parse(frame))
                LC_FUZZ_EXPECT(header->channels >= 1 && header->channels <= 6 && header->sampleRate > 0,
                               QStringLiteral("header"));
            decoder.decodeADTSFrame(frame);
        }
    }
    // Deliveries queued for the main thread run after the decoder is gone, as in the program.
    fuzz::drainMainQueue();
    return 0;
}
