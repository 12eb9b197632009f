#pragma once

// How far behind the board's sound is on its way to the virtual microphone, and the low-delay rule both
// of its paths follow (the BYOM microphone and the player window): the decoded blocks handed to the
// player and not yet taken are each counted 1024/48000 x 0.5 s, and while that comes to more than 0.1 s
// a new block is dropped instead of queued. Any thread.

#include <QtGlobal>

#include <atomic>
#include <optional>

namespace lc {

class AudioBacklog {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kFramesPerBlock = 1024;
    static constexpr double kLatencyFactor = 0.5;
    static constexpr double kTargetBufferDuration = 0.1;
    static constexpr double kMaxBufferDuration = 0.2;

    // Decoded blocks handed to the player and those it has taken, since it last started.
    std::atomic<qint64> framesScheduled{0};
    std::atomic<qint64> framesPlayed{0};

    // The estimated delay of the blocks still waiting, in seconds.
    double latency() const;

    struct Drop {
        double latencyMs;
        double limitMs; // what the delay is over: 80 ms past the target, 50 ms past the most
        qint64 dropped; // blocks dropped so far, this one included
    };
    // Whether the next block is to be dropped rather than queued; a drop is counted.
    std::optional<Drop> dropNext();
    qint64 dropped() const { return dropped_; }

private:
    std::atomic<qint64> dropped_{0};
};

} // namespace lc
