// The client-count property and the sink loop, through the in-process framework.

#include "CameraExtensionFixture.h"
#include "TestUtil.h"

using namespace lc;
using namespace lc::cmio;
using namespace lc::test;

TEST_F(CameraExtension, ThePropertyReadsTotoThenTheSourceStartCountAtTheLastWrite)
{
    auto application = connect("application");
    std::vector<std::unique_ptr<InProcessCameraSystem>> meetings;
    for (int i = 0; i < 3; ++i)
        meetings.push_back(connect("meeting " + std::to_string(i)));
    const auto camera = findCamera(*application);
    EXPECT_EQ(readClientCount(*application, camera), "toto");
    std::vector<bool> running(3, false);

    struct Row {
        const char* what;
        int running; // meeting programs reading the source when "random" is written
        const char* expected;
    };
    for (const auto& row : std::vector<Row>{{"nobody", 0, "sc=0"}, {"one program", 1, "sc=1"},
             {"two programs", 2, "sc=2"}, {"three programs", 3, "sc=3"}, {"back to one", 1, "sc=1"}}) {
        SCOPED_TRACE(row.what);
        for (int i = 0; i < 3; ++i) {
            const bool shouldRun = i < row.running;
            if (shouldRun == running[i])
                continue;
            ASSERT_EQ(shouldRun ? meetings[i]->startStream(camera.device, camera.source)
                                : meetings[i]->stopStream(camera.device, camera.source),
                CameraStatus::ok);
            running[i] = shouldRun;
        }
        writeClientCount(*application, camera, std::string("random"));
        EXPECT_EQ(readClientCount(*application, camera), row.expected);
    }
}

TEST_F(CameraExtension, TheCountIsTakenWhenWrittenAndNonTextWritesAreIgnored)
{
    auto application = connect("application");
    auto meeting = connect("meeting program");
    const auto camera = findCamera(*application);
    ASSERT_EQ(meeting->startStream(camera.device, camera.source), CameraStatus::ok);
    writeClientCount(*application, camera, std::string("random"));
    ASSERT_EQ(meeting->stopStream(camera.device, camera.source), CameraStatus::ok);
    EXPECT_EQ(readClientCount(*application, camera), "sc=1");

    for (const PropertyValue& value : std::vector<PropertyValue>{std::int64_t{42}, 1.5, MediaTime::make(1, 30)}) {
        SCOPED_TRACE(describe(value));
        writeClientCount(*application, camera, value);
        EXPECT_EQ(readClientCount(*application, camera), "sc=1");
    }
    writeClientCount(*application, camera, std::string(""));
    EXPECT_EQ(readClientCount(*application, camera), "sc=0");
}

TEST_F(CameraExtension, ThePropertyIsOnTheSourceStreamOnlyAtJustGlobZero)
{
    auto application = connect("application");
    const auto camera = findCamera(*application);
    const PropertyAddress address{makeFourCharCode("just"), propertyScope::global, 0};
    EXPECT_TRUE(application->hasProperty(camera.source, address));
    EXPECT_FALSE(application->hasProperty(camera.sink, address));
    EXPECT_FALSE(application->hasProperty(camera.device, address));
    EXPECT_FALSE(application->hasProperty(camera.source, PropertyAddress{makeFourCharCode("just"), propertyScope::global, 1}));
    EXPECT_EQ(propertyAddress(cameraStreamSource::customProperty()), address);
}

TEST_F(CameraExtension, SinkBuffersAreForwardedUnchangedOnlyWhileTheSourceRuns)
{
    auto application = connect("application");
    auto meeting = connect("meeting program");
    const auto camera = findCamera(*application);
    auto sent = recordSource(true);
    auto sink = application->copyBufferQueue(camera.sink);
    ASSERT_TRUE(sink);
    EXPECT_EQ(sink->capacity(), 1);
    ASSERT_EQ(application->startStream(camera.device, camera.sink), CameraStatus::ok);

    // Nobody reads the source: the buffer is taken and reported as scheduled, not sent.
    auto unseen = applicationFrame(MediaTime::make(5, 1));
    ASSERT_TRUE(sink->enqueue(unseen));
    framework->drain();
    EXPECT_EQ(sink->count(), 0);
    EXPECT_EQ(sent->count(), 0u);
    EXPECT_EQ(framework->scheduledOutputNotices(camera.sink), 1u);

    ASSERT_EQ(meeting->startStream(camera.device, camera.source), CameraStatus::ok);
    struct Row {
        const char* what;
        int width, height;
        FourCharCode format;
        MediaTime presentation;
    };
    const std::vector<Row> rows{
        {"the camera's own format", 1920, 1080, pixelFormat::bgra, MediaTime::make(90'000, 90'000)},
        {"NV12 full range, smaller", 1280, 720, pixelFormat::nv12FullRange, MediaTime::make(2'000'000'000, 1'000'000'000)},
        {"planar 4:2:0", 640, 360, pixelFormat::i420, MediaTime::make(7, 2)},
        {"a format this program does not know", 320, 240, makeFourCharCode("yuvs"), MediaTime::make(1, 1)},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.what);
        SampleBufferRef frame;
        if (ImageBuffer::layout(row.width, row.height, row.format).empty()) {
            auto memory = SharedMemory::create(static_cast<std::size_t>(row.width) * 2 * row.height);
            auto picture = ImageBuffer::wrap(memory, row.width, row.height, row.format, {{0, row.width * 2, row.height}}, nullptr);
            frame = SampleBuffer::makeReady(picture, VideoFormatDescription::forImageBuffer(*picture),
                {MediaTime::invalid(), row.presentation, MediaTime::invalid()});
        } else {
            frame = applicationFrame(row.presentation, row.width, row.height, row.format);
        }
        ASSERT_TRUE(sink->enqueue(frame));
        framework->drain();
        const auto frames = sent->frames();
        ASSERT_EQ(frames.size(), i + 1);
        EXPECT_EQ(frames.back().buffer, frame); // the very buffer, not a copy
        EXPECT_EQ(frames.back().hostTime, row.presentation.nanoseconds());
        EXPECT_EQ(framework->scheduledOutputNotices(camera.sink), i + 2);
    }
    // No placeholder is sent while the sink runs.
    clock.advance(kFrameNs * 5);
    EXPECT_EQ(sent->count(), rows.size());
}

TEST_F(CameraExtension, BuffersWithoutAUsableTimeAreSentAtTheHostTime)
{
    auto application = connect("application");
    auto meeting = connect("meeting program");
    const auto camera = findCamera(*application);
    auto sent = recordSource(true);
    auto sink = application->copyBufferQueue(camera.sink);
    ASSERT_EQ(application->startStream(camera.device, camera.sink), CameraStatus::ok);
    ASSERT_EQ(meeting->startStream(camera.device, camera.source), CameraStatus::ok);
    LogCapture log;

    struct Row {
        const char* what;
        MediaTime presentation;
        std::optional<std::uint64_t> expected; // nothing: the host time when taken
    };
    const std::vector<Row> rows{
        {"invalid", MediaTime::invalid(), std::nullopt},
        {"negative", MediaTime::make(-3, 30), std::nullopt},
        {"no timescale", MediaTime{5, 0, true}, std::nullopt},
        {"beyond 64 bits of nanoseconds", MediaTime::make(INT64_MAX, 1), std::nullopt},
        {"zero", MediaTime::make(0, 30), 0},
        {"valid again", MediaTime::make(1, 30), 33'333'333},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        clock.advance(1000);
        ASSERT_TRUE(sink->enqueue(applicationFrame(rows[i].presentation)));
        framework->drain();
        const auto frames = sent->frames();
        ASSERT_EQ(frames.size(), i + 1);
        EXPECT_EQ(frames.back().hostTime, rows[i].expected.value_or(clock.nowNs()));
        EXPECT_EQ(frames.back().buffer->presentationTimeStamp(), rows[i].presentation);
    }
    // Reported once per sink start, not per frame.
    int reports = 0;
    for (const auto& line : log.lines())
        reports += line.find("without a usable presentation time") != std::string::npos;
    EXPECT_EQ(reports, 1);
}

TEST_F(CameraExtension, FailingConsumesAreAskedAgainOncePerFrameNotInABusyLoop)
{
    auto application = connect("application");
    const auto camera = findCamera(*application);
    // Started without a buffer queue: every consume fails at once.
    ASSERT_EQ(application->startStream(camera.device, camera.sink), CameraStatus::ok);
    framework->drain();
    EXPECT_EQ(framework->consumeRequests(), 1u);
    framework->drain();
    EXPECT_EQ(framework->consumeRequests(), 1u);

    for (std::uint64_t frame = 2; frame <= 5; ++frame) {
        clock.advance(kFrameNs + 1);
        framework->drain();
        EXPECT_EQ(framework->consumeRequests(), frame);
    }
    ASSERT_EQ(application->stopStream(camera.device, camera.sink), CameraStatus::ok);
    clock.advance(kFrameNs * 10);
    framework->drain();
    EXPECT_EQ(framework->consumeRequests(), 5u);
    EXPECT_EQ(clock.activeTimers(), 0);

    // A queue opened later lets the next start consume normally.
    auto sink = application->copyBufferQueue(camera.sink);
    ASSERT_EQ(application->startStream(camera.device, camera.sink), CameraStatus::ok);
    framework->drain();
    EXPECT_EQ(framework->waitingConsumes(), 1);
}

TEST_F(CameraExtension, OneSinkLoopAtMostWhateverTheStartsAndStops)
{
    auto application = connect("application");
    auto meeting = connect("meeting program");
    const auto camera = findCamera(*application);
    auto sent = recordSource(false);
    auto sink = application->copyBufferQueue(camera.sink);
    ASSERT_EQ(meeting->startStream(camera.device, camera.source), CameraStatus::ok);

    std::int64_t forwarded = 0;
    auto sendThrough = [&](StreamBufferQueue& queue) {
        ASSERT_TRUE(queue.enqueue(applicationFrame(MediaTime::make(++forwarded, 30))));
        framework->drain();
        EXPECT_EQ(queue.count(), 0);
        EXPECT_EQ(framework->waitingConsumes(), 1);
        EXPECT_EQ(sent->count(), static_cast<std::size_t>(forwarded));
    };
    struct Step {
        const char* what;
        std::function<void()> act;
    };
    const std::vector<Step> steps{
        {"start", [&] { application->startStream(camera.device, camera.sink); }},
        {"start again", [&] { application->startStream(camera.device, camera.sink); }},
        {"stop and start while a consume waits",
            [&] {
                application->stopStream(camera.device, camera.sink);
                application->startStream(camera.device, camera.sink);
            }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        framework->drain();
        EXPECT_EQ(framework->waitingConsumes(), 1);
        for (int i = 0; i < 3; ++i)
            sendThrough(*sink);
    }
    // Every consume asked for was answered by exactly one buffer, bar the one waiting now.
    EXPECT_EQ(framework->consumeRequests(), static_cast<std::uint64_t>(forwarded) + 1);

    // A second client starting the sink is recorded; the waiting consume (for the first) is answered
    // first, then the loop asks the second client.
    auto second = connect("second application");
    auto secondSink = second->copyBufferQueue(camera.sink);
    ASSERT_EQ(second->startStream(camera.device, camera.sink), CameraStatus::ok);
    framework->drain();
    EXPECT_EQ(framework->waitingConsumes(), 1);
    sendThrough(*sink);
    for (int i = 0; i < 3; ++i)
        sendThrough(*secondSink);
    ASSERT_TRUE(sink->enqueue(applicationFrame(MediaTime::make(99, 30))));
    framework->drain();
    EXPECT_EQ(sink->count(), 1);
    EXPECT_EQ(sent->count(), static_cast<std::size_t>(forwarded));

    const auto frames = sent->frames();
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].hostTime, MediaTime::make(static_cast<std::int64_t>(i + 1), 30).nanoseconds());
}

TEST_F(CameraExtension, StartingTheSinkWithoutAnAuthorisedClientConsumesNothing)
{
    EXPECT_FALSE(deviceSource().streamSink().recordedClient());
    EXPECT_FALSE(deviceSource().streamSink().startStream().has_value());
    framework->drain();
    EXPECT_EQ(framework->consumeRequests(), 0u);
    EXPECT_FALSE(deviceSource().isSinkStarted());
}
