// Pictures from the pool (blocks come back when the last copy goes, held ones are never handed out
// twice, a pool may go before its pictures) and the converter that fills them frame after frame on
// several threads: every row lands where it belongs and the bars of a fitted picture stay black
// whatever the reused block held before.

#include "platform/capture/FrameConverter.h"
#include "platform/media/PixelBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace lc {
namespace {

TEST(PixelBufferPoolTest, BlocksComeBackWhenTheLastCopyGoesAndHeldOnesAreNotSharedOut)
{
    PixelBufferPool pool;
    for (int i = 0; i < 100; ++i) {
        PixelBuffer picture = pool.take(64, 32, PixelFormat::NV12);
        ASSERT_TRUE(picture.isValid());
        picture.mutablePlane(0)[0] = uint8_t(i);
    }
    EXPECT_EQ(pool.allocatedCount(), 1);

    // Three held at once are three blocks; a copy keeps its block from being handed out.
    std::vector<PixelBuffer> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(pool.take(64, 32, PixelFormat::NV12));
        held.back().mutablePlane(0)[0] = uint8_t(10 + i);
    }
    const PixelBuffer copy = held[0];
    held.erase(held.begin());
    const PixelBuffer next = pool.take(64, 32, PixelFormat::NV12);
    EXPECT_NE(next.plane(0), copy.plane(0));
    EXPECT_EQ(copy.plane(0)[0], 10);
    EXPECT_LE(pool.allocatedCount(), 4);

    // Another shape lets the old blocks go; a picture outliving its pool frees its block itself.
    PixelBuffer big = pool.take(1920, 1080, PixelFormat::I420);
    EXPECT_EQ(pool.allocatedCount(), 1);
    EXPECT_EQ(big.stride(0) % 32, 0);
    EXPECT_EQ(big.plane(1), big.plane(0) + size_t(big.stride(0)) * 1080);
    auto outliving = std::make_unique<PixelBufferPool>();
    PixelBuffer orphan = outliving->take(16, 16, PixelFormat::BGRA);
    outliving.reset();
    orphan.mutablePlane(0)[0] = 1;
    EXPECT_EQ(orphan.plane(0)[0], 1);
    EXPECT_FALSE(pool.take(0, 16, PixelFormat::BGRA).isValid());
}

TEST(PixelBufferPoolTest, PicturesTakenAndReleasedOnManyThreadsStayTheirs)
{
    PixelBufferPool pool;
    std::vector<std::thread> threads;
    std::atomic<int> overwritten{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                PixelBuffer picture = pool.take(32, 32, PixelFormat::BGRA);
                const auto mark = uint8_t(t * 50 + i % 50);
                picture.mutablePlane(0)[0] = mark;
                std::this_thread::yield();
                if (picture.plane(0)[0] != mark)
                    ++overwritten;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(overwritten, 0);
    EXPECT_LE(pool.allocatedCount(), 4 + 4); // at most one held per thread beyond the free ones
}

// A 1080p picture whose every row has a grey of its own, converted at full size: a slice written to the
// wrong place or left out shows in some row.
TEST(FrameConverterTest, EveryRowOfAPictureConvertedOnSliceThreadsIsInItsPlace)
{
    constexpr int kWidth = 1920;
    constexpr int kHeight = 1080;
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    auto grey = [](int row) { return uint8_t((row * 7) % 220 + 16); };
    for (int row = 0; row < kHeight; ++row)
        std::fill_n(pixels.begin() + ptrdiff_t(row) * kWidth * 4, kWidth * 4, grey(row));
    FrameConverter converter;
    for (int round = 0; round < 3; ++round) {
        const PixelBuffer out = converter.convert(pixels.data(), kWidth * 4, kWidth, kHeight, SourcePixelLayout::BGRX,
                                                  kWidth, kHeight, PixelFormat::NV12);
        ASSERT_TRUE(out.isValid());
        int wrong = 0;
        for (int row = 0; row < kHeight; ++row) {
            // Video range: 16 + 219 * grey / 255.
            const int expected = 16 + (219 * grey(row) + 127) / 255;
            for (int x : {0, kWidth / 2, kWidth - 1})
                wrong += std::abs(out.plane(0)[size_t(row) * out.stride(0) + size_t(x)] - expected) > 2;
            if (row % 2 == 0)
                wrong += std::abs(out.plane(1)[size_t(row / 2) * out.stride(1) + 100] - 128) > 2;
        }
        EXPECT_EQ(wrong, 0) << "round " << round;
    }
}

// The pool hands back a block a full-frame picture filled white: the next fitted picture's bars are black.
TEST(FrameConverterTest, BarsOfAFittedPictureAreBlackInAReusedBlock)
{
    std::vector<uint8_t> white(100 * 100 * 4, 255);
    for (PixelFormat format : {PixelFormat::I420, PixelFormat::NV12, PixelFormat::BGRA}) {
        SCOPED_TRACE(int(format));
        FrameConverter converter;
        for (int i = 0; i < 3; ++i) // whole-frame pictures, all released
            ASSERT_TRUE(converter.convert(white.data(), 400, 100, 100, SourcePixelLayout::BGRX, 200, 100, format).isValid());
        const PixelBuffer out =
            converter.convertFitted(white.data(), 400, 100, 100, SourcePixelLayout::BGRX, 200, 100, format);
        ASSERT_TRUE(out.isValid());
        const bool bgra = format == PixelFormat::BGRA;
        const int pixelBytes = bgra ? 4 : 1;
        for (int row : {0, 50, 99}) {
            const uint8_t* line = out.plane(0) + size_t(row) * out.stride(0);
            EXPECT_EQ(line[10 * pixelBytes], 0) << "left bar, row " << row;
            EXPECT_EQ(line[190 * pixelBytes], 0) << "right bar, row " << row;
            EXPECT_GE(line[100 * pixelBytes], bgra ? 250 : 233) << "middle, row " << row;
        }
        if (bgra)
            continue;
        for (int row : {0, 25, 49}) {
            const uint8_t* chroma = out.plane(1) + size_t(row) * out.stride(1);
            const int step = format == PixelFormat::NV12 ? 2 : 1;
            EXPECT_EQ(chroma[5 * step], 128) << "left bar chroma, row " << row;
            EXPECT_EQ(chroma[95 * step], 128) << "right bar chroma, row " << row;
        }
    }
}

} // namespace
} // namespace lc
