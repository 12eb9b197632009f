// Writing the camera into a loopback video device: found by card name, YUYV at the camera's size, lost and
// found again.

#include "FakeVideoDevices.h"
#include "TestUtil.h"
#include "platform/cmio/SampleBuffer.h"
#include "platform/cmio/V4l2LoopbackWriter.h"

#include <gtest/gtest.h>

#include <linux/videodev2.h>

using namespace lc;
using namespace lc::cmio;
using namespace lc::test;

namespace {

SampleBufferRef filledFrame(FourCharCode format, const std::vector<std::uint8_t>& planeLevels, int width = 1920, int height = 1080)
{
    auto image = ImageBuffer::allocate(width, height, format);
    for (int plane = 0; plane < image->planeCount(); ++plane)
        std::fill_n(image->mutableBaseAddress(plane), static_cast<std::size_t>(image->bytesPerRow(plane)) * image->plane(plane).height,
            planeLevels[static_cast<std::size_t>(plane)]);
    return SampleBuffer::makeReady(image, VideoFormatDescription::forImageBuffer(*image), {});
}

class LoopbackWriter : public testing::Test {
protected:
    void SetUp() override
    {
        state->nodes = {{"/dev/video0", "Integrated Camera", "uvcvideo"}, {"/dev/video7", "Lumacaster 2 Camera"}};
    }
    std::unique_ptr<V4l2LoopbackWriter> makeWriter()
    {
        return std::make_unique<V4l2LoopbackWriter>(V4l2LoopbackWriter::Options{"Lumacaster 2 Camera", 1920, 1080, 30},
            std::make_unique<FakeVideoDevices>(state), [this](bool present) { presence.push_back(present); }, clock);
    }
    std::vector<std::vector<std::uint8_t>> writtenTo(const std::string& path)
    {
        std::lock_guard lock(state->mutex);
        return state->written[path];
    }

    ManualHostClock clock;
    std::shared_ptr<FakeVideoDevices::State> state = std::make_shared<FakeVideoDevices::State>();
    std::vector<bool> presence; // on the writer's queue; read after drain()
};

} // namespace

TEST_F(LoopbackWriter, FindsTheDeviceByCardNameAndWritesYuyvAtTheCameraSize)
{
    auto writer = makeWriter();
    writer->start();
    writer->drain();
    ASSERT_TRUE(writer->isPresent());
    EXPECT_EQ(writer->devicePath(), "/dev/video7");
    EXPECT_EQ(presence, std::vector<bool>{true});
    {
        std::lock_guard lock(state->mutex);
        EXPECT_EQ(state->formats.count("/dev/video0"), 0u);
        const auto& format = state->formats.at("/dev/video7");
        EXPECT_EQ(format.width, 1920);
        EXPECT_EQ(format.height, 1080);
        EXPECT_EQ(format.pixelFormat, static_cast<std::uint32_t>(V4L2_PIX_FMT_YUYV));
        EXPECT_EQ(format.bytesPerLine, 3840);
        EXPECT_EQ(format.imageSize, 3840u * 1080u);
        EXPECT_EQ(format.framesPerSecond, 30);
    }

    struct Row {
        const char* what;
        SampleBufferRef frame;
        int luma; // video-range Y expected
    };
    const std::vector<Row> rows{
        {"grey BGRA at the camera size", filledFrame(pixelFormat::bgra, {128}), 126},
        {"white BGRA, smaller: scaled up", filledFrame(pixelFormat::bgra, {255}, 640, 360), 235},
        {"full-range NV12", filledFrame(pixelFormat::nv12FullRange, {200, 128}, 1280, 720), 188},
        {"planar 4:2:0", filledFrame(pixelFormat::i420, {16, 128, 128}, 1920, 1080), 16},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        writer->sourceFrame(rows[i].frame, 0);
        writer->drain();
        const auto frames = writtenTo("/dev/video7");
        ASSERT_EQ(frames.size(), i + 1);
        const auto& yuyv = frames.back();
        ASSERT_EQ(yuyv.size(), 3840u * 1080u);
        for (const std::size_t at : {std::size_t{0}, yuyv.size() / 2, yuyv.size() - 4}) {
            EXPECT_NEAR(yuyv[at], rows[i].luma, 2);     // Y0
            EXPECT_NEAR(yuyv[at + 1], 128, 2);          // U
            EXPECT_NEAR(yuyv[at + 2], rows[i].luma, 2); // Y1
            EXPECT_NEAR(yuyv[at + 3], 128, 2);          // V
        }
    }
    EXPECT_EQ(writer->framesWritten(), rows.size());
    EXPECT_TRUE(writtenTo("/dev/video0").empty());
}

TEST_F(LoopbackWriter, WithoutADeviceItLooksAgainEveryFiveSeconds)
{
    const auto devices = state->nodes;
    state->nodes = {devices[0]};
    auto writer = makeWriter();
    writer->start();
    writer->drain();
    EXPECT_FALSE(writer->isPresent());
    writer->sourceFrame(filledFrame(pixelFormat::bgra, {128}), 0);
    writer->drain();
    EXPECT_EQ(writer->framesWritten(), 0u);

    {
        std::lock_guard lock(state->mutex);
        state->nodes = devices;
    }
    clock.advance(V4l2LoopbackWriter::kRescanNs - 1);
    EXPECT_FALSE(writer->isPresent());
    clock.advance(1);
    EXPECT_TRUE(writer->isPresent());
    writer->drain();
    EXPECT_EQ(presence, std::vector<bool>{true});
}

TEST_F(LoopbackWriter, ADeviceThatStopsTakingFramesIsLostAndFoundAgain)
{
    auto writer = makeWriter();
    writer->start();
    writer->drain();
    ASSERT_TRUE(writer->isPresent());
    {
        std::lock_guard lock(state->mutex);
        state->failWrites = true;
    }
    writer->sourceFrame(filledFrame(pixelFormat::bgra, {128}), 0);
    writer->drain();
    EXPECT_FALSE(writer->isPresent());
    EXPECT_EQ(writer->devicePath(), "");
    {
        std::lock_guard lock(state->mutex);
        state->failWrites = false;
    }
    clock.advance(V4l2LoopbackWriter::kRescanNs);
    writer->drain();
    EXPECT_TRUE(writer->isPresent());
    EXPECT_EQ(presence, (std::vector<bool>{true, false, true}));
    writer->stop();
    EXPECT_EQ(presence, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(clock.activeTimers(), 0);
}

TEST_F(LoopbackWriter, FramesOfAnUnknownFormatAreNotWritten)
{
    auto writer = makeWriter();
    writer->start();
    writer->drain();
    auto memory = SharedMemory::create(64 * 64 * 2);
    auto image = ImageBuffer::wrap(memory, 64, 64, makeFourCharCode("yuvs"), {{0, 128, 64}}, nullptr);
    LogCapture log;
    writer->sourceFrame(SampleBuffer::makeReady(image, VideoFormatDescription::forImageBuffer(*image), {}), 0);
    writer->drain();
    EXPECT_EQ(writer->framesWritten(), 0u);
    EXPECT_TRUE(writer->isPresent());
    EXPECT_TRUE(log.contains("cannot write frames of pixel format yuvs"));
}
