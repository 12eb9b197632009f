#include "platform/hal/SampleTimeRingBuffer.h"

#include <algorithm>
#include <cstring>

namespace lc::hal {

namespace {

// A reader that keeps losing the race against the writer gives up instead of spinning on the IO thread.
constexpr int kBoundsAttempts = 8;

// Frames that fit in the buffer as the caller sized it.
uint32_t framesThatFit(const LCHalBuffer& buffer, uint32_t bytesPerFrame, uint32_t frames)
{
    if (!buffer.data || bytesPerFrame == 0)
        return 0;
    return std::min(frames, buffer.dataByteSize / bytesPerFrame);
}

} // namespace

void SampleTimeRingBuffer::allocate(uint32_t bufferCount, uint32_t bytesPerFrame, uint32_t capacityFrames)
{
    deallocate();
    if (bufferCount == 0 || bytesPerFrame == 0 || capacityFrames == 0)
        return;
    bufferCount_ = bufferCount;
    bytesPerFrame_ = bytesPerFrame;
    wordsPerFrame_ = (bytesPerFrame + 3) / 4;
    capacity_ = capacityFrames;
    const size_t count = size_t(bufferCount) * capacityFrames * wordsPerFrame_;
    words_ = std::make_unique<Word[]>(count);
    for (size_t i = 0; i < count; ++i)
        words_[i].store(0, std::memory_order_relaxed);
    publishBounds(0, 0, epoch_.load(std::memory_order_relaxed) + 1);
}

void SampleTimeRingBuffer::deallocate()
{
    words_.reset();
    bufferCount_ = bytesPerFrame_ = wordsPerFrame_ = capacity_ = 0;
    publishBounds(0, 0, epoch_.load(std::memory_order_relaxed) + 1);
}

void SampleTimeRingBuffer::publishBounds(int64_t start, int64_t end, uint64_t epoch)
{
    const uint64_t sequence = sequence_.load(std::memory_order_relaxed);
    sequence_.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    start_.store(start, std::memory_order_relaxed);
    end_.store(end, std::memory_order_relaxed);
    epoch_.store(epoch, std::memory_order_relaxed);
    sequence_.store(sequence + 2, std::memory_order_release);
}

bool SampleTimeRingBuffer::readBounds(Bounds& bounds) const
{
    for (int attempt = 0; attempt < kBoundsAttempts; ++attempt) {
        const uint64_t before = sequence_.load(std::memory_order_acquire);
        if (before & 1)
            continue;
        bounds.start = start_.load(std::memory_order_relaxed);
        bounds.end = end_.load(std::memory_order_relaxed);
        bounds.epoch = epoch_.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence_.load(std::memory_order_relaxed) == before)
            return true;
    }
    return false;
}

bool SampleTimeRingBuffer::timeBounds(int64_t& start, int64_t& end) const
{
    Bounds bounds{};
    if (!readBounds(bounds))
        return false;
    start = bounds.start;
    end = bounds.end;
    return true;
}

template <typename Run>
void SampleTimeRingBuffer::forEachRun(uint32_t buffer, int64_t time, uint32_t frames, Run&& run) const
{
    // The times [time, time + frames) lie in the ring as at most two runs of frames, the second from its
    // start: the position is worked out once per run, not once per frame.
    const int64_t capacity = capacity_;
    int64_t index = time % capacity;
    if (index < 0)
        index += capacity;
    for (uint32_t done = 0; done < frames;) {
        const auto count = uint32_t(std::min<int64_t>(frames - done, capacity - index));
        run(&words_[(size_t(buffer) * capacity_ + size_t(index)) * wordsPerFrame_], done, count);
        done += count;
        index = 0;
    }
}

void SampleTimeRingBuffer::writeFrames(uint32_t buffer, int64_t time, const uint8_t* source, uint32_t frames)
{
    forEachRun(buffer, time, frames, [&](Word* target, uint32_t offset, uint32_t count) {
        const uint8_t* bytes = source + size_t(offset) * bytesPerFrame_;
        if (bytesPerFrame_ % 4 == 0) {
            // Whole words, as every sample format of four or eight bytes gives: one run of words.
            for (size_t w = 0; w < size_t(count) * wordsPerFrame_; ++w) {
                uint32_t value;
                std::memcpy(&value, bytes + w * 4, 4);
                target[w].store(value, std::memory_order_relaxed);
            }
            return;
        }
        for (uint32_t f = 0; f < count; ++f) {
            Word* frame = target + size_t(f) * wordsPerFrame_;
            const uint8_t* frameBytes = bytes + size_t(f) * bytesPerFrame_;
            for (uint32_t w = 0; w < wordsPerFrame_; ++w) {
                uint32_t value = 0;
                std::memcpy(&value, frameBytes + w * 4, std::min<uint32_t>(4, bytesPerFrame_ - w * 4));
                frame[w].store(value, std::memory_order_relaxed);
            }
        }
    });
}

void SampleTimeRingBuffer::zeroFrames(uint32_t buffer, int64_t time, uint32_t frames)
{
    forEachRun(buffer, time, frames, [&](Word* target, uint32_t, uint32_t count) {
        for (size_t w = 0; w < size_t(count) * wordsPerFrame_; ++w)
            target[w].store(0, std::memory_order_relaxed);
    });
}

void SampleTimeRingBuffer::readFrames(uint32_t buffer, int64_t time, uint8_t* target, uint32_t frames) const
{
    forEachRun(buffer, time, frames, [&](const Word* source, uint32_t offset, uint32_t count) {
        uint8_t* bytes = target + size_t(offset) * bytesPerFrame_;
        if (bytesPerFrame_ % 4 == 0) {
            for (size_t w = 0; w < size_t(count) * wordsPerFrame_; ++w) {
                const uint32_t value = source[w].load(std::memory_order_relaxed);
                std::memcpy(bytes + w * 4, &value, 4);
            }
            return;
        }
        for (uint32_t f = 0; f < count; ++f) {
            const Word* frame = source + size_t(f) * wordsPerFrame_;
            uint8_t* frameBytes = bytes + size_t(f) * bytesPerFrame_;
            for (uint32_t w = 0; w < wordsPerFrame_; ++w) {
                const uint32_t value = frame[w].load(std::memory_order_relaxed);
                std::memcpy(frameBytes + w * 4, &value, std::min<uint32_t>(4, bytesPerFrame_ - w * 4));
            }
        }
    });
}

RingResult SampleTimeRingBuffer::store(const LCHalBufferList* list, uint32_t frameCount, int64_t startTime)
{
    if (frameCount == 0)
        return RingResult::ok;
    if (frameCount > capacity_ || !list)
        return RingResult::tooMuch;

    // Only this writer changes the bounds, so they can be read directly.
    const int64_t oldStart = start_.load(std::memory_order_relaxed);
    const int64_t oldEnd = end_.load(std::memory_order_relaxed);
    uint64_t epoch = epoch_.load(std::memory_order_relaxed);
    int64_t keepStart = oldStart;
    int64_t keepEnd = oldEnd;
    if (oldStart == oldEnd || startTime < oldStart) {
        keepStart = keepEnd = startTime; // nothing held before the new frames stays valid
    } else if (startTime < oldEnd) {
        keepEnd = startTime; // rewriting from inside the held range
    }
    // Frames a reader may hold for some times are about to be replaced by others for the same times.
    if (keepEnd < oldEnd)
        ++epoch;
    const int64_t newEnd = startTime + frameCount;
    const int64_t newStart = std::max(keepStart, newEnd - int64_t(capacity_));

    // First give up what is about to be overwritten, so that a reader never takes it for valid.
    publishBounds(std::min(newStart, keepEnd), keepEnd, epoch);

    for (uint32_t b = 0; b < bufferCount_; ++b) {
        if (keepEnd < startTime) {
            const int64_t gapStart = std::max(keepEnd, newStart);
            if (gapStart < startTime)
                zeroFrames(b, gapStart, uint32_t(startTime - gapStart));
        }
        const LCHalBuffer* buffer = b < list->numberBuffers ? &list->buffers[b] : nullptr;
        const uint32_t fits = buffer ? framesThatFit(*buffer, bytesPerFrame_, frameCount) : 0;
        if (fits > 0)
            writeFrames(b, startTime, static_cast<const uint8_t*>(buffer->data), fits);
        if (fits < frameCount)
            zeroFrames(b, startTime + fits, frameCount - fits);
    }
    publishBounds(newStart, newEnd, epoch);
    return RingResult::ok;
}

RingResult SampleTimeRingBuffer::fetch(LCHalBufferList* list, uint32_t frameCount, int64_t startTime) const
{
    if (frameCount == 0)
        return RingResult::ok;
    if (frameCount > capacity_ || !list)
        return RingResult::tooMuch;

    Bounds before{};
    if (!readBounds(before))
        return RingResult::cpuOverload;
    const int64_t start = before.start;
    const int64_t end = before.end;
    const int64_t requestEnd = startTime + frameCount;
    const int64_t from = std::clamp(startTime, start, std::max(start, end));
    const int64_t to = std::clamp(requestEnd, from, std::max(from, end));

    for (uint32_t b = 0; b < list->numberBuffers; ++b) {
        LCHalBuffer& buffer = list->buffers[b];
        const uint32_t fits = framesThatFit(buffer, bytesPerFrame_, frameCount);
        auto* bytes = static_cast<uint8_t*>(buffer.data);
        if (fits == 0)
            continue;
        std::memset(bytes, 0, size_t(fits) * bytesPerFrame_);
        if (b >= bufferCount_ || from >= to)
            continue;
        const int64_t copyEnd = std::min(to, startTime + fits);
        if (from < copyEnd)
            readFrames(b, from, bytes + size_t(from - startTime) * bytesPerFrame_, uint32_t(copyEnd - from));
    }

    // Frames the writer gave up while they were being copied may be torn: silence them. When held
    // frames were replaced (a store that went back), nothing copied can be trusted.
    Bounds after{};
    if (!readBounds(after))
        return RingResult::cpuOverload;
    const int64_t laterStart = after.epoch == before.epoch ? after.start : to;
    if (laterStart > from && from < to) {
        const int64_t lost = std::min(laterStart, to) - from;
        for (uint32_t b = 0; b < list->numberBuffers; ++b) {
            LCHalBuffer& buffer = list->buffers[b];
            const uint32_t fits = framesThatFit(buffer, bytesPerFrame_, frameCount);
            const int64_t offset = from - startTime;
            if (offset < fits)
                std::memset(static_cast<uint8_t*>(buffer.data) + size_t(offset) * bytesPerFrame_, 0,
                            size_t(std::min<int64_t>(lost, fits - offset)) * bytesPerFrame_);
        }
    }
    return RingResult::ok;
}

} // namespace lc::hal
