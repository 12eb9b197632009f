// The ring indexed by sample time: what is stored at T is fetched at T, what it does not hold is
// silence, and one writer and one reader can work at the same time.

#include "platform/hal/SampleTimeRingBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <thread>
#include <vector>

namespace lc::hal {
namespace {

constexpr uint32_t kChannels = 2;
constexpr uint32_t kBytesPerFrame = kChannels * sizeof(uint32_t);

// Frame t carries t + 1 in its first channel and ~t in its second, so that 0 means silence.
std::vector<uint32_t> framesAt(int64_t start, uint32_t count)
{
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t t = start + i;
        words.push_back(uint32_t(t + 1));
        words.push_back(~uint32_t(t));
    }
    return words;
}

LCHalBufferList listFor(std::vector<uint32_t>& words, uint32_t frames)
{
    LCHalBufferList list{};
    list.numberBuffers = 1;
    list.buffers[0].numberChannels = kChannels;
    list.buffers[0].dataByteSize = frames * kBytesPerFrame;
    list.buffers[0].data = words.data();
    return list;
}

RingResult storeAt(SampleTimeRingBuffer& ring, int64_t start, uint32_t count)
{
    auto words = framesAt(start, count);
    const LCHalBufferList list = listFor(words, count);
    return ring.store(&list, count, start);
}

struct Fetched {
    RingResult result;
    std::vector<uint32_t> words;
};

Fetched fetchAt(const SampleTimeRingBuffer& ring, int64_t start, uint32_t count)
{
    std::vector<uint32_t> words(size_t(count) * kChannels, 0xDEADBEEF);
    LCHalBufferList list = listFor(words, count);
    const RingResult result = ring.fetch(&list, count, start);
    return {result, words};
}

// What a fetch of [start, +count) should give when the ring holds [heldFrom, heldTo).
std::vector<uint32_t> expected(int64_t start, uint32_t count, int64_t heldFrom, int64_t heldTo)
{
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t t = start + i;
        const bool held = t >= heldFrom && t < heldTo;
        words.push_back(held ? uint32_t(t + 1) : 0);
        words.push_back(held ? ~uint32_t(t) : 0);
    }
    return words;
}

// Frames of a fetch at `from` that are neither that time's frame nor silence.
uint64_t wrongFrames(const Fetched& f, int64_t from, uint32_t count)
{
    uint64_t wrong = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t a = f.words[i * 2];
        const uint32_t b = f.words[i * 2 + 1];
        if ((a != 0 || b != 0) && (a != uint32_t(from + i + 1) || b != ~uint32_t(from + i)))
            ++wrong;
    }
    return wrong;
}

struct Store {
    int64_t start;
    uint32_t count;
    RingResult result = RingResult::ok;
};

struct Case {
    const char* name;
    uint32_t capacity;
    std::vector<Store> stores;
    int64_t fetchStart;
    uint32_t fetchCount;
    RingResult fetchResult;
    // The times the ring should still hold; nothing checked when the fetch fails.
    int64_t heldFrom;
    int64_t heldTo;
};

const std::vector<Case> kCases = {
    {"written at T reads back at T", 64, {{100, 16}}, 100, 16, RingResult::ok, 100, 116},
    {"a range never written is silence", 64, {{100, 16}}, 300, 16, RingResult::ok, 0, 0},
    {"an empty ring is silence", 64, {}, 0, 32, RingResult::ok, 0, 0},
    {"silence before the first stored frame", 64, {{100, 16}}, 90, 16, RingResult::ok, 100, 116},
    {"silence after the last stored frame", 64, {{100, 16}}, 110, 16, RingResult::ok, 100, 116},
    {"consecutive stores read as one", 64, {{0, 16}, {16, 16}, {32, 16}}, 8, 32, RingResult::ok, 0, 48},
    {"the ring keeps only its capacity", 64, {{0, 32}, {32, 32}, {64, 32}}, 0, 64, RingResult::ok, 32, 96},
    {"frames wrap around the end", 64, {{50, 30}}, 50, 30, RingResult::ok, 50, 80},
    {"a gap after the end reads as silence", 64, {{0, 8}, {20, 8}}, 0, 20, RingResult::ok, 0, 8},
    {"after a gap the new frames are there", 64, {{0, 8}, {20, 8}}, 20, 8, RingResult::ok, 20, 28},
    {"a store before the held range starts over", 64, {{100, 16}, {50, 8}}, 50, 60, RingResult::ok, 50, 58},
    {"a rewrite inside keeps what came before", 64, {{0, 32}, {16, 8}}, 0, 32, RingResult::ok, 0, 24},
    {"negative sample times", 64, {{-40, 20}}, -45, 30, RingResult::ok, -40, -20},
    {"a store of more than the capacity", 64, {{0, 65, RingResult::tooMuch}}, 0, 16, RingResult::ok, 0, 0},
    {"a fetch of more than the capacity", 64, {{0, 16}}, 0, 65, RingResult::tooMuch, 0, 0},
    {"a store of exactly the capacity", 64, {{7, 64}}, 7, 64, RingResult::ok, 7, 71},
    {"an unallocated ring stores nothing", 0, {{0, 1, RingResult::tooMuch}}, 0, 1, RingResult::tooMuch, 0, 0},
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class RingTable : public testing::TestWithParam<Case> {};

TEST_P(RingTable, FetchGivesWhatWasStored)
{
    const Case& c = GetParam();
    SampleTimeRingBuffer ring;
    ring.allocate(1, kBytesPerFrame, c.capacity);
    for (const Store& s : c.stores)
        EXPECT_EQ(storeAt(ring, s.start, s.count), s.result) << "store at " << s.start;
    const Fetched f = fetchAt(ring, c.fetchStart, c.fetchCount);
    ASSERT_EQ(f.result, c.fetchResult);
    if (f.result == RingResult::ok) {
        EXPECT_EQ(f.words, expected(c.fetchStart, c.fetchCount, c.heldFrom, c.heldTo));
    }
}

INSTANTIATE_TEST_SUITE_P(SampleTimeRingBuffer, RingTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(SampleTimeRingBuffer, TimeBoundsFollowTheStores)
{
    SampleTimeRingBuffer ring;
    ring.allocate(1, kBytesPerFrame, 64);
    int64_t start = -1;
    int64_t end = -1;
    ASSERT_TRUE(ring.timeBounds(start, end));
    EXPECT_EQ(start, end);
    storeAt(ring, 10, 40);
    storeAt(ring, 50, 40);
    ASSERT_TRUE(ring.timeBounds(start, end));
    EXPECT_EQ(start, 26);
    EXPECT_EQ(end, 90);
}

TEST(SampleTimeRingBuffer, DeallocateForgetsEverything)
{
    SampleTimeRingBuffer ring;
    ring.allocate(1, kBytesPerFrame, 64);
    storeAt(ring, 0, 16);
    ring.deallocate();
    EXPECT_EQ(ring.capacityFrames(), 0u);
    EXPECT_EQ(fetchAt(ring, 0, 16).result, RingResult::tooMuch);
    ring.allocate(1, kBytesPerFrame, 64);
    const Fetched f = fetchAt(ring, 0, 16);
    EXPECT_EQ(f.result, RingResult::ok);
    EXPECT_EQ(f.words, expected(0, 16, 0, 0));
}

TEST(SampleTimeRingBuffer, SmallCallerBuffersAreNeverOverrun)
{
    SampleTimeRingBuffer ring;
    ring.allocate(1, kBytesPerFrame, 64);
    // The caller says it has room for 4 frames but asks for 16: only 4 are stored, the rest is silence.
    auto words = framesAt(0, 16);
    LCHalBufferList list = listFor(words, 4);
    EXPECT_EQ(ring.store(&list, 16, 0), RingResult::ok);
    EXPECT_EQ(fetchAt(ring, 0, 16).words, expected(0, 16, 0, 4));

    std::vector<uint32_t> small(4 * kChannels + 2, 0xABABABAB);
    LCHalBufferList into = listFor(small, 4);
    EXPECT_EQ(ring.fetch(&into, 16, 0), RingResult::ok);
    EXPECT_EQ(small[4 * kChannels], 0xABABABABu) << "fetch wrote past the caller's buffer";
    EXPECT_EQ(small[0], 1u);
}

TEST(SampleTimeRingBuffer, FramesOfAnyByteSize)
{
    // Three 16-bit channels: 6 bytes a frame.
    SampleTimeRingBuffer ring;
    ring.allocate(1, 6, 32);
    std::vector<uint8_t> in(6 * 40);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = uint8_t(i * 7 + 1);
    LCHalBufferList list{};
    list.numberBuffers = 1;
    list.buffers[0] = {3, uint32_t(in.size()), in.data()};
    EXPECT_EQ(ring.store(&list, 40, 1000), RingResult::tooMuch);
    EXPECT_EQ(ring.store(&list, 30, 1000), RingResult::ok);
    std::vector<uint8_t> out(6 * 30, 0xFF);
    list.buffers[0] = {3, uint32_t(out.size()), out.data()};
    EXPECT_EQ(ring.fetch(&list, 30, 1000), RingResult::ok);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), in.begin()));
}

TEST(SampleTimeRingBuffer, SeveralBuffersAreKeptApart)
{
    SampleTimeRingBuffer ring;
    ring.allocate(2, sizeof(float), 16);
    std::vector<float> left{1, 2, 3, 4};
    std::vector<float> right{-1, -2, -3, -4};
    struct {
        uint32_t count;
        LCHalBuffer buffers[2];
    } two{2, {{1, 16, left.data()}, {1, 16, right.data()}}};
    auto* list = reinterpret_cast<LCHalBufferList*>(&two);
    ASSERT_EQ(ring.store(list, 4, 8), RingResult::ok);
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    ASSERT_EQ(ring.fetch(list, 4, 8), RingResult::ok);
    EXPECT_EQ(left, (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(right, (std::vector<float>{-1, -2, -3, -4}));
}

// One writer and one reader at once: whatever the reader gets for a time is either that time's frame
// or silence, never a frame of another time or a torn one.
struct ConcurrentCase {
    const char* name;
    uint32_t block;
    int blocks;
    // Where the writer puts block b.
    int64_t (*blockTime)(int b, uint32_t block);
};

void PrintTo(const ConcurrentCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::vector<ConcurrentCase> kConcurrentCases = {
    {"forward", 256, 4000, [](int b, uint32_t block) { return int64_t(b) * block; }},
    // Two sources feeding one ring in turn, their time lines on the same slots: frames replaced while
    // a reader copies them must not reach the reader.
    {"back and forth", 128, 6000,
     [](int b, uint32_t block) { return (b % 2 ? 0 : int64_t(1'000'000) * 1024) + int64_t(b / 2) * block; }},
};

class RingConcurrency : public testing::TestWithParam<ConcurrentCase> {};

TEST_P(RingConcurrency, OneWriterAndOneReaderAtOnce)
{
    const ConcurrentCase& c = GetParam();
    SampleTimeRingBuffer ring;
    ring.allocate(1, kBytesPerFrame, 1024);
    std::atomic<bool> writing{true};

    std::thread writer([&] {
        for (int b = 0; b < c.blocks; ++b)
            ASSERT_EQ(storeAt(ring, c.blockTime(b, c.block), c.block), RingResult::ok);
        writing = false;
    });

    uint64_t framesSeen = 0;
    uint64_t wrong = 0;
    int fetches = 0;
    // A reader starved while the writer runs may see every fetch overtaken; it goes on, a bounded number
    // of times, with the ring at rest until one fetch has come through.
    int fetchesAtRest = 0;
    while (writing.load() || (framesSeen == 0 && fetchesAtRest++ < 100)) {
        int64_t start = 0;
        int64_t end = 0;
        if (!ring.timeBounds(start, end) || end - start < c.block)
            continue;
        // The oldest block is the one the writer overwrites next: the hardest one to read.
        const int64_t from = fetches % 2 ? end - c.block : start;
        const Fetched f = fetchAt(ring, from, c.block);
        ++fetches;
        if (f.result != RingResult::ok)
            continue;
        wrong += wrongFrames(f, from, c.block);
        for (uint32_t i = 0; i < c.block; ++i)
            framesSeen += f.words[i * 2] != 0 ? 1 : 0;
    }
    writer.join();
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(framesSeen, 0u);
}

INSTANTIATE_TEST_SUITE_P(SampleTimeRingBuffer, RingConcurrency, testing::ValuesIn(kConcurrentCases),
                         [](const testing::TestParamInfo<ConcurrentCase>& info) {
                             return std::string(info.param.name) == "forward" ? "Forward" : "BackAndForth";
                         });

} // namespace
} // namespace lc::hal
