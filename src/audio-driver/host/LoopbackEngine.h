#pragma once

// Drives the IO cycles of the two loopback drivers from the graph's cycles. What the speakers node
// receives goes through the speakers driver's loopback (stored at output time T, read back at input
// time T) and is then mixed into the microphone driver, whose loopback the microphone node reads one
// graph cycle later. Both nodes run in one node group, so they share the graph's clock: a cycle's
// graph time maps to each driver's sample time by an offset fixed against the driver's zero time
// stamps when IO starts.
//
// start() and stop() run while no graph cycle can run; the rest runs on the graph's data thread.

#include "audio-driver/host/DriverModule.h"

#include <atomic>
#include <functional>
#include <cstdint>
#include <vector>

namespace lc::audiohost {

class LoopbackEngine {
public:
    LoopbackEngine(DriverModule& speakers, DriverModule& microphone);
    ~LoopbackEngine();

    bool start();
    void stop();
    bool isRunning() const { return running_; }
    uint32_t channels() const { return channels_; }

    // The speakers node got `frames` frames (nullptr: nothing was played) for graph time `graphTime`.
    void played(const float* samples, uint32_t frames, uint64_t graphTime);
    // The microphone node needs `frames` frames for graph time `graphTime` of a cycle of `quantum` frames.
    void record(float* samples, uint32_t frames, uint64_t graphTime, uint32_t quantum);

    // Whether the microphone has been giving sound (anything above -80 dBFS within the last half
    // second); `changed` is called on the data thread when that flips.
    bool microphoneHasSound() const { return hasSound_.load(); }
    void setSoundChanged(std::function<void()> changed) { soundChanged_ = std::move(changed); }

    // The largest graph cycle the engine passes on whole.
    static constexpr uint32_t kMaxFrames = 8192;

private:
    struct Timeline {
        DriverModule* driver;
        int64_t offset = 0;
        bool anchored = false;
        uint64_t cycles = 0;
    };

    void anchor(Timeline& timeline, uint64_t graphTime);
    LCHalStatus io(Timeline& timeline, uint32_t operation, LCHalObjectID stream, float* buffer, uint32_t frames,
                   int64_t sampleTime);
    void trackLevel(const float* samples, uint32_t frames);

    Timeline speakers_;
    Timeline microphone_;
    uint32_t channels_ = 2;
    double sampleRate_ = 48000;
    bool running_ = false;
    std::vector<float> scratch_;
    std::atomic<bool> hasSound_{false};
    uint64_t quietFrames_ = 0;
    std::function<void()> soundChanged_;
};

} // namespace lc::audiohost
