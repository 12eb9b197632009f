// BGRA frames handed to consumers as they are: every row lands at the consumer's stride, and the bytes
// between its rows stay as they were.

#include "platform/cmio/ImageBuffer.h"
#include "platform/cmio/OutputConverter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace lc::cmio {
namespace {

TEST(OutputConverterTest, BgraFramesReachEveryRowAtTheConsumersStride)
{
    constexpr int kWidth = 64;
    constexpr int kHeight = 9;
    const auto frame = ImageBuffer::allocate(kWidth, kHeight, pixelFormat::bgra);
    ASSERT_TRUE(frame);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < frame->bytesPerRow(); ++x)
            frame->mutableBaseAddress()[y * frame->bytesPerRow() + x] = static_cast<std::uint8_t>(y * 31 + x);

    constexpr int kRowBytes = kWidth * 4;
    for (const int stride : {kRowBytes, kRowBytes + 4, kRowBytes + 256}) {
        SCOPED_TRACE(stride);
        constexpr std::uint8_t kUntouched = 0xa5;
        std::vector<std::uint8_t> target(static_cast<std::size_t>(stride) * kHeight + 16, kUntouched);
        OutputConverter converter;
        ASSERT_TRUE(converter.convert(*frame, target.data(), stride, OutputConverter::Target::bgra, kWidth, kHeight));
        for (int y = 0; y < kHeight; ++y) {
            SCOPED_TRACE(y);
            for (int x = 0; x < stride; ++x) {
                const std::uint8_t expected = x < kRowBytes ? frame->baseAddress()[y * frame->bytesPerRow() + x] : kUntouched;
                ASSERT_EQ(target[static_cast<std::size_t>(y) * stride + x], expected) << "byte " << x;
            }
        }
        for (std::size_t i = static_cast<std::size_t>(stride) * kHeight; i < target.size(); ++i)
            ASSERT_EQ(target[i], kUntouched);
    }
}

} // namespace
} // namespace lc::cmio
