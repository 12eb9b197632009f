#pragma once

// Drives the IO cycles of the two loopback drivers from the graph's cycles. What the speakers node
// receives goes through the speakers driver's loopback (stored at output time T, read back at input
// time T) and is then mixed into the microphone driver, whose loopback the microphone node reads in the
// same graph cycle, right after (the speakers node triggers it). Both nodes run in one node group, so
// they share the graph's clock: a cycle's
// graph time maps to each driver's sample time by an offset fixed against the driver's zero time
// stamps when IO starts.
//
// The graph may run at another rate than the drivers (44.1 or 96 kHz): its position and quantum count
// frames of the graph's clock, while each node's frames come resampled to the drivers' rate, a frame
// more or less from one cycle to the next. So the graph's position is first scaled to the drivers'
// rate, and each node then goes on where its previous cycle ended for as long as it runs every cycle
// and stays close to the graph's position: the stored and read audio is contiguous, with no frame
// written twice.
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

    // Where a graph cycle stands, in frames of the graph's clock.
    struct GraphCycle {
        uint64_t position = 0;
        uint32_t quantum = 0;
        uint32_t rate = 0; // frames a second; 0 when the graph runs at the drivers' rate
    };

    // The speakers node got `frames` frames (nullptr: nothing was played) in `cycle`.
    void played(const float* samples, uint32_t frames, const GraphCycle& cycle);
    // The microphone node needs `frames` frames in `cycle`.
    void record(float* samples, uint32_t frames, const GraphCycle& cycle);

    // `frames` of a clock running at `rate` as frames of the drivers' clock, rounded to the nearest.
    int64_t driverFrames(uint64_t frames, uint32_t rate) const;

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
    // Where a node's next frame goes on the drivers' clock (before a timeline's offset).
    struct Cursor {
        int64_t next = 0;
        uint64_t nextPosition = 0; // the graph's position of the cycle that follows
        bool placed = false;
    };

    void anchor(Timeline& timeline, int64_t graphTime);
    // The drivers' time of a node's `frames` frames in `cycle`: contiguous with the node's previous
    // cycle unless the node missed cycles (a pause, a lost cycle) or drifted away from the graph.
    int64_t advance(Cursor& cursor, const GraphCycle& cycle, uint32_t frames);
    LCHalStatus io(Timeline& timeline, uint32_t operation, LCHalObjectID stream, float* buffer, uint32_t frames,
                   int64_t sampleTime);
    void trackLevel(const float* samples, uint32_t frames);

    Timeline speakers_;
    Timeline microphone_;
    Cursor speakersCursor_;
    Cursor microphoneCursor_;
    uint32_t channels_ = 2;
    double sampleRate_ = 48000;
    bool running_ = false;
    std::vector<float> scratch_;
    std::atomic<bool> hasSound_{false};
    uint64_t quietFrames_ = 0;
    std::function<void()> soundChanged_;
};

} // namespace lc::audiohost
