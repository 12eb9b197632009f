#pragma once

// Latency by frame number: a sender paints each frame's number in 16 black or white blocks along the
// top, the receiving end reads it back from the decoded luma, and the time between the two is one sample.
// Samples count only while measuring; a number read twice (a repeated picture) counts once.

#include "support/LatencySamples.h"
#include "support/Rounds.h"

#include <QtGlobal>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lc::bench {

constexpr int kFrameNumberBits = 16;
constexpr int kFrameNumberBlock = 32;

inline qint64 readFrameNumber(const uint8_t* luma, int stride)
{
    qint64 index = 0;
    for (int bit = 0; bit < kFrameNumberBits; ++bit)
        if (luma[static_cast<size_t>(kFrameNumberBlock / 2) * stride + bit * kFrameNumberBlock + kFrameNumberBlock / 2] > 128)
            index |= qint64(1) << bit;
    return index;
}

class FrameLatencyRecorder {
public:
    using Clock = std::chrono::steady_clock;

    void pushed(qint64 index)
    {
        std::lock_guard lock(mutex_);
        pushed_[index % (1 << kFrameNumberBits)] = Clock::now();
    }
    void decoded(qint64 index)
    {
        const auto now = Clock::now();
        std::lock_guard lock(mutex_);
        ++decodedCount_;
        auto found = pushed_.find(index);
        if (measuring_ && found != pushed_.end() && seen_.insert(index).second)
            samplesMs_.push_back(std::chrono::duration<double, std::milli>(now - found->second).count());
    }
    qint64 decodedCount() const
    {
        std::lock_guard lock(mutex_);
        return decodedCount_;
    }
    void setMeasuring(bool measuring)
    {
        std::lock_guard lock(mutex_);
        measuring_ = measuring;
        seen_.clear();
    }
    std::vector<double> samplesMs() const
    {
        std::lock_guard lock(mutex_);
        return samplesMs_;
    }

private:
    mutable std::mutex mutex_;
    std::map<qint64, Clock::time_point> pushed_;
    std::set<qint64> seen_;
    std::vector<double> samplesMs_;
    qint64 decodedCount_ = 0;
    bool measuring_ = false;
};

// Ours and the plain reference in turns, each round with a fresh recorder that `measure` fills (false
// when it measured nothing).
using NumberedFramesRound = std::function<bool(FrameLatencyRecorder&)>;
inline std::optional<AlternatedFigures> alternateNumberedFrames(const std::string& what, const NumberedFramesRound& ours,
                                                                const NumberedFramesRound& plain)
{
    const auto round = [](const NumberedFramesRound& measure) {
        return [&measure] {
            FrameLatencyRecorder recorder;
            return measure(recorder) ? latencyRound(latencyFigures(recorder.samplesMs())) : Figures{};
        };
    };
    return alternateFigures(what, round(ours), round(plain));
}

} // namespace lc::bench
