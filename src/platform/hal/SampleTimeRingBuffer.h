#pragma once

// A ring of audio frames addressed by sample time: a store at time T is fetched back at time T for as
// long as the ring still holds it; a fetch of times it does not hold gives silence.
//
// One writer and one reader may work at the same time without a lock. The time bounds are published
// through a sequence counter and the frames are copied as relaxed atomic words, so a reader never
// sees a torn bound, and frames that the writer overwrote while they were being fetched are silenced
// rather than handed out.

#include "platform/hal/HalTypes.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace lc::hal {

enum class RingResult : int {
    ok = 0,
    tooMuch = 3,     // more frames than the ring holds
    cpuOverload = 4, // the time bounds could not be read consistently
};

class SampleTimeRingBuffer {
public:
    SampleTimeRingBuffer() = default;
    SampleTimeRingBuffer(const SampleTimeRingBuffer&) = delete;
    SampleTimeRingBuffer& operator=(const SampleTimeRingBuffer&) = delete;

    // Room for `capacityFrames` frames of `bytesPerFrame` bytes in each of `bufferCount` buffers;
    // forgets everything stored. Neither may run while a store or fetch runs.
    void allocate(uint32_t bufferCount, uint32_t bytesPerFrame, uint32_t capacityFrames);
    void deallocate();

    // Copies `frameCount` frames from each buffer of `list` to sample times [startTime, +frameCount).
    // A gap after the last stored time reads as silence; a store before the end rewrites from there.
    RingResult store(const LCHalBufferList* list, uint32_t frameCount, int64_t startTime);
    // Copies the frames of [startTime, +frameCount) into `list`, silence where the ring holds none.
    RingResult fetch(LCHalBufferList* list, uint32_t frameCount, int64_t startTime) const;

    uint32_t capacityFrames() const { return capacity_; }
    uint32_t bytesPerFrame() const { return bytesPerFrame_; }
    // The sample times held, [start, end); false when they could not be read consistently.
    bool timeBounds(int64_t& start, int64_t& end) const;

private:
    using Word = std::atomic<uint32_t>;

    struct Bounds {
        int64_t start;
        int64_t end;
        uint64_t epoch; // moves on whenever held frames are replaced by others for the same times
    };
    bool readBounds(Bounds& bounds) const;
    void publishBounds(int64_t start, int64_t end, uint64_t epoch);
    // Calls run(words, offset, count) for each stretch of ring that holds the frames of
    // [time, time + frames) of `buffer`: `words` is the first frame's, `offset` counts from `time`.
    template <typename Run>
    void forEachRun(uint32_t buffer, int64_t time, uint32_t frames, Run&& run) const;
    void writeFrames(uint32_t buffer, int64_t time, const uint8_t* source, uint32_t frames);
    void zeroFrames(uint32_t buffer, int64_t time, uint32_t frames);
    void readFrames(uint32_t buffer, int64_t time, uint8_t* target, uint32_t frames) const;

    std::unique_ptr<Word[]> words_;
    uint32_t bufferCount_ = 0;
    uint32_t bytesPerFrame_ = 0;
    uint32_t wordsPerFrame_ = 0;
    uint32_t capacity_ = 0;

    std::atomic<uint64_t> sequence_{0};
    std::atomic<int64_t> start_{0};
    std::atomic<int64_t> end_{0};
    std::atomic<uint64_t> epoch_{0};
};

} // namespace lc::hal
