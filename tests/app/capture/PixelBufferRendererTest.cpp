#include "app/capture/PixelBufferRenderer.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

namespace lc {
namespace {

TEST(PixelBufferRendererTest, HandsThePixelBufferAndItsTimeToTheClosure)
{
    PixelBufferRenderer renderer;
    std::vector<std::pair<PixelBuffer, MediaTime>> received;
    renderer.onFrameReceived = [&](const PixelBuffer& buffer, MediaTime time) { received.emplace_back(buffer, time); };
    VideoFrame frame;
    frame.pixelBuffer = PixelBuffer(64, 48, PixelFormat::NV12);
    frame.timeStampNs = 1'500'000'000;
    renderer.setSize(1, 1); // no effect
    renderer.renderFrame(&frame);
    renderer.renderFrame(nullptr);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].second, (MediaTime{1'500'000'000, 1'000'000'000}));
    EXPECT_EQ(received[0].first.plane(0), frame.pixelBuffer.plane(0)) << "passed unchanged, not copied";
}

TEST(PixelBufferRendererTest, DropsFramesWithoutClosureSilentlyAndOtherBuffersWithOneDebugLine)
{
    test::LogCapture log;
    PixelBufferRenderer renderer;
    VideoFrame picture;
    picture.pixelBuffer = PixelBuffer(8, 8, PixelFormat::I420);
    renderer.renderFrame(&picture);
    EXPECT_TRUE(log.lines().empty());

    VideoFrame other;
    other.bufferType = QStringLiteral("I420_10LE");
    int calls = 0;
    for (bool withClosure : {false, true}) {
        if (withClosure)
            renderer.onFrameReceived = [&](const PixelBuffer&, MediaTime) { ++calls; };
        renderer.renderFrame(&other);
    }
    EXPECT_EQ(calls, 0);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(log.contains("Unsupported buffer type: I420_10LE"));
}

} // namespace
} // namespace lc
