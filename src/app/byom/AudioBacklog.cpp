#include "app/byom/AudioBacklog.h"

#include <algorithm>

namespace lc {

double AudioBacklog::latency() const
{
    const qint64 waiting = std::max<qint64>(framesScheduled - framesPlayed, 0);
    return static_cast<double>(waiting) * kFramesPerBlock / kSampleRate * kLatencyFactor;
}

std::optional<AudioBacklog::Drop> AudioBacklog::dropNext()
{
    const double seconds = latency();
    if (seconds <= kTargetBufferDuration)
        return std::nullopt;
    const double limitMs = seconds > kMaxBufferDuration ? 50.0 : kTargetBufferDuration * 0.8 * 1000;
    return Drop{seconds * 1000, limitMs, ++dropped_};
}

} // namespace lc
