// The placeholder picture: started by the source stream, mirrored, stretched, 30 a second, silent while the
// sink runs, bounded by the buffer pool.

#include "CameraExtensionFixture.h"
#include "TestUtil.h"

using namespace lc;
using namespace lc::cmio;
using namespace lc::test;

TEST_F(CameraExtension, StartingTheSourceGivesMirroredBgraPlaceholderFramesThirtyASecond)
{
    auto meeting = connect("meeting program");
    const auto camera = findCamera(*meeting);
    auto queue = meeting->copyBufferQueue(camera.source);
    ASSERT_TRUE(queue);
    const std::uint64_t startNs = clock.nowNs();
    ASSERT_EQ(meeting->startStream(camera.device, camera.source), CameraStatus::ok);

    // One frame at the start, then one every 1/30 s. Each is read as it comes and only the last one kept,
    // as a consumer does, so the pool never runs dry.
    struct Seen {
        std::optional<std::uint64_t> presentationNs;
        bool durationValid = true;
        bool decodeTimeValid = true;
        VideoFormatDescription format;
        int width = 0, height = 0;
        FourCharCode pixelFormat = 0;
    };
    std::vector<Seen> seen;
    SampleBufferRef last;
    auto collect = [&] {
        while (auto frame = queue->dequeue()) {
            const auto& picture = *frame->imageBuffer();
            seen.push_back({frame->presentationTimeStamp().nanoseconds(), frame->timing().duration.valid,
                frame->timing().decodeTimeStamp.valid, frame->formatDescription(), picture.width(),
                picture.height(), picture.pixelFormat()});
            last = frame;
        }
    };
    clock.advance(0);
    collect();
    for (int i = 0; i < 30; ++i) {
        clock.advance(kFrameNs + (i % 3 == 2 ? 1 : 0)); // 1 s in 30 steps
        collect();
    }
    ASSERT_EQ(seen.size(), 31u);
    for (std::size_t k = 0; k < seen.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(seen[k].presentationNs, startNs + k * 1'000'000'000 / 30);
        EXPECT_FALSE(seen[k].durationValid);
        EXPECT_FALSE(seen[k].decodeTimeValid);
        EXPECT_EQ(seen[k].format, (VideoFormatDescription{pixelFormat::bgra, 1920, 1080}));
        EXPECT_EQ(seen[k].width, 1920);
        EXPECT_EQ(seen[k].height, 1080);
        EXPECT_EQ(seen[k].pixelFormat, pixelFormat::bgra);
    }
    // The picture's right half (blue) shows on the left, stretched over the whole frame.
    auto expectPlaceholder = [](const ImageBuffer& picture) {
        struct Probe {
            int x, y;
            QColor colour;
        };
        for (const auto& probe : std::vector<Probe>{{0, 0, Qt::blue}, {900, 540, Qt::blue}, {10, 1079, Qt::blue},
                 {1020, 540, Qt::red}, {1919, 0, Qt::red}, {1919, 1079, Qt::red}}) {
            SCOPED_TRACE(testing::Message() << probe.x << "," << probe.y);
            EXPECT_EQ(pixelAt(picture, probe.x, probe.y), probe.colour);
        }
    };
    expectPlaceholder(*last->imageBuffer());

    // Started again, the camera sends the same picture from every buffer of its pool, those it filled
    // before and new ones alike.
    ASSERT_EQ(meeting->stopStream(camera.device, camera.source), CameraStatus::ok);
    ASSERT_EQ(meeting->startStream(camera.device, camera.source), CameraStatus::ok);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        clock.advance(i == 0 ? 0 : kFrameNs + (i % 3 == 0 ? 1 : 0));
        last = nullptr;
        collect();
        ASSERT_TRUE(last);
        expectPlaceholder(*last->imageBuffer());
    }
}

TEST_F(CameraExtension, ASecondStartKeepsOneTimerAtThirtyFramesASecond)
{
    auto first = connect("first");
    auto second = connect("second");
    const auto camera = findCamera(*first);
    auto frames = recordSource(false);
    ASSERT_EQ(first->startStream(camera.device, camera.source), CameraStatus::ok);
    clock.advance(kFrameNs / 2);
    ASSERT_EQ(second->startStream(camera.device, camera.source), CameraStatus::ok);
    EXPECT_EQ(clock.activeTimers(), 1);
    const auto before = frames->count();
    clock.advance(1'000'000'000);
    // The restarted timer fires at its start and every 1/30 s after it: 31 ticks in a closed second.
    EXPECT_EQ(frames->count() - before, 31u);
    EXPECT_EQ(deviceSource().streamingCounter(), 2u);
}

TEST_F(CameraExtension, TwoStartsAndOneStopKeepTheCountAndTheTimer)
{
    auto first = connect("first");
    auto second = connect("second");
    const auto camera = findCamera(*first);
    auto frames = recordSource(false);

    struct Step {
        const char* what;
        cmio::InProcessCameraSystem* client;
        bool start;
        std::uint32_t count;
        bool timer;
    };
    const std::vector<Step> steps{
        {"first starts", first.get(), true, 1, true},
        {"second starts", second.get(), true, 2, true},
        {"first stops", first.get(), false, 1, true},
        {"first stops again: not started any more", first.get(), false, 1, true},
        {"second stops", second.get(), false, 0, false},
        {"second stops again", second.get(), false, 0, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const auto status = step.start ? step.client->startStream(camera.device, camera.source)
                                       : step.client->stopStream(camera.device, camera.source);
        EXPECT_EQ(status, CameraStatus::ok);
        EXPECT_EQ(deviceSource().streamingCounter(), step.count);
        EXPECT_EQ(deviceSource().isPlaceholderTimerRunning(), step.timer);
        EXPECT_EQ(clock.activeTimers(), step.timer ? 1 : 0);
        const auto before = frames->count();
        clock.advance(kFrameNs * 2);
        EXPECT_EQ(frames->count() > before, step.timer);
    }
    // A stop that reaches the device with nothing running leaves the count at 0.
    deviceSource().stopStreaming();
    EXPECT_EQ(deviceSource().streamingCounter(), 0u);
}

TEST_F(CameraExtension, NoPlaceholderWhileTheSinkRunsAndTheNextTickAfterItStops)
{
    auto application = connect("application");
    auto meeting = connect("meeting program");
    const auto camera = findCamera(*application);
    auto frames = recordSource(false);
    ASSERT_TRUE(application->copyBufferQueue(camera.sink));
    ASSERT_EQ(application->startStream(camera.device, camera.sink), CameraStatus::ok);
    EXPECT_TRUE(deviceSource().isSinkStarted());

    ASSERT_EQ(meeting->startStream(camera.device, camera.source), CameraStatus::ok);
    EXPECT_EQ(deviceSource().streamingCounter(), 1u);
    EXPECT_TRUE(deviceSource().isPlaceholderTimerRunning());
    clock.advance(kFrameNs * 10);
    EXPECT_EQ(frames->count(), 0u);

    ASSERT_EQ(application->stopStream(camera.device, camera.sink), CameraStatus::ok);
    EXPECT_FALSE(deviceSource().isSinkStarted());
    clock.advance(kFrameNs);
    EXPECT_EQ(frames->count(), 1u);
}

TEST_F(CameraExtension, AClientThatGoesAwayWithTheSinkRunningLeavesPlaceholders)
{
    auto application = connect("application");
    auto meeting = connect("meeting program");
    const auto camera = findCamera(*application);
    auto frames = recordSource(false);
    ASSERT_TRUE(application->copyBufferQueue(camera.sink));
    ASSERT_EQ(application->startStream(camera.device, camera.sink), CameraStatus::ok);
    ASSERT_EQ(meeting->startStream(camera.device, camera.source), CameraStatus::ok);
    clock.advance(kFrameNs * 3);
    EXPECT_EQ(frames->count(), 0u);

    application->disconnect();
    EXPECT_FALSE(deviceSource().isSinkStarted());
    framework->drain();
    EXPECT_EQ(framework->waitingConsumes(), 0);
    clock.advance(kFrameNs);
    EXPECT_EQ(frames->count(), 1u);
    EXPECT_EQ(readClientCount(*meeting, camera), "toto");
}

TEST_F(CameraExtension, WithoutThePictureAStartIsCountedAndSendsNothing)
{
    start(std::nullopt);
    auto meeting = connect("meeting program");
    const auto camera = findCamera(*meeting);
    auto frames = recordSource(false);
    ASSERT_EQ(meeting->startStream(camera.device, camera.source), CameraStatus::ok);
    EXPECT_EQ(deviceSource().streamingCounter(), 1u);
    EXPECT_FALSE(deviceSource().isPlaceholderTimerRunning());
    clock.advance(1'000'000'000);
    EXPECT_EQ(frames->count(), 0u);
    ASSERT_EQ(meeting->stopStream(camera.device, camera.source), CameraStatus::ok);
    EXPECT_EQ(deviceSource().streamingCounter(), 0u);
}

TEST_F(CameraExtension, AFullPoolSkipsTheTickWithAnErrorAndGoesOn)
{
    auto meeting = connect("meeting program");
    const auto camera = findCamera(*meeting);
    auto held = recordSource(true); // a consumer that holds on to every frame
    LogCapture log;
    ASSERT_EQ(meeting->startStream(camera.device, camera.source), CameraStatus::ok);
    clock.advance(0);
    for (int i = 0; i < 4; ++i)
        clock.advance(kFrameNs + 1);
    EXPECT_EQ(held->count(), 5u);
    EXPECT_FALSE(log.contains("out of pixel buffers"));

    clock.advance(kFrameNs + 1);
    EXPECT_EQ(held->count(), 5u);
    EXPECT_TRUE(log.contains("[cameraDeviceSource] out of pixel buffers 1"));

    // Once the consumer lets go, the next tick sends again.
    framework->removeSourceOutput(findCamera(*meeting).source, held);
    outputs.clear();
    held.reset();
    auto frames = recordSource(false);
    clock.advance(kFrameNs + 1);
    EXPECT_EQ(frames->count(), 1u);
}
