// The screen recorder against the fake screen source: the start sequence as a table, frame delivery
// and the resend of a still picture, the content check, the resolution update and the stop.

#include "app/capture/RecorderSlot.h"
#include "app/capture/ScreenRecorder.h"
#include "app/core/AppNotifications.h"
#include "app/core/CaptureSettings.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/core/SettingsKeys.h"
#include "platform/capture/FakeScreenSource.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace lc {
namespace {

constexpr qint64 kMs = 1'000'000; // nanoseconds

// Counts the notifications a recorder posts.
class Posted {
public:
    Posted()
    {
        for (const char* name : {notifications::kCloseCastView, ScreenRecorder::kMoveFloatingBarToDisplay,
                                 kUpdateResolutionNotification, notifications::kCloseAllAlertview})
            NotificationCenter::defaultCenter().addObserver(this, name, [this, name](const Notification&) { ++counts_[name]; });
    }
    ~Posted() { NotificationCenter::defaultCenter().removeObserver(this); }
    int operator[](const char* name) const
    {
        auto it = counts_.find(name);
        return it == counts_.end() ? 0 : it->second;
    }

private:
    std::map<std::string, int> counts_;
};

// The cast's video source with a consumer that keeps every frame's time stamp.
struct RecordingSink {
    std::shared_ptr<VideoSource> source = std::make_shared<VideoSource>();
    mutable std::mutex mutex;
    std::vector<qint64> timesUs;
    std::vector<const uint8_t*> pixels;
    RecordingSink()
    {
        source->setConsumer([this](const PixelBuffer& frame) {
            std::lock_guard lock(mutex);
            timesUs.push_back(frame.timestampUs());
            pixels.push_back(frame.plane(0));
        });
    }
    size_t count() const
    {
        std::lock_guard lock(mutex);
        return timesUs.size();
    }
};

CaptureSample sampleAt(qint64 ptsNs, uint8_t luma = 100)
{
    CaptureSample sample;
    sample.imageBuffer = PixelBuffer(64, 48, PixelFormat::NV12);
    std::memset(sample.imageBuffer.mutablePlane(0), luma, static_cast<size_t>(sample.imageBuffer.stride(0)) * 48);
    sample.presentationTimeNs = ptsNs;
    return sample;
}

// Holds one sample on the capturing thread after the stream took hold of its output and before the
// output gets the sample: where a capture thread stands when the owner drops the recorder.
struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false;
    bool held = false;
    bool released = false;

    void arm()
    {
        std::lock_guard lock(mutex);
        armed = true;
    }
    void pass()
    {
        std::unique_lock lock(mutex);
        if (!armed)
            return;
        armed = false;
        held = true;
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
    }
    bool waitHeld()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [this] { return held; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

class HoldingOutput : public CaptureStreamOutput {
public:
    HoldingOutput(std::weak_ptr<CaptureStreamOutput> inner, std::shared_ptr<Hold> hold)
        : inner_(std::move(inner)), hold_(std::move(hold))
    {
    }
    void streamDidOutputSample(const CaptureSample& sample) override
    {
        // As a capture thread does: the output is held for the whole call.
        if (auto inner = inner_.lock()) {
            hold_->pass();
            inner->streamDidOutputSample(sample);
        }
    }
    void streamDidOutputAudio(const SampleBuffer& audio) override
    {
        if (auto inner = inner_.lock())
            inner->streamDidOutputAudio(audio);
    }
    void streamDidStopWithError(const CaptureError& error) override
    {
        if (auto inner = inner_.lock())
            inner->streamDidStopWithError(error);
    }

private:
    std::weak_ptr<CaptureStreamOutput> inner_;
    std::shared_ptr<Hold> hold_;
};

class HoldingStream : public CaptureStream {
public:
    HoldingStream(std::shared_ptr<CaptureStream> inner, std::shared_ptr<Hold> hold)
        : inner_(std::move(inner)), hold_(std::move(hold))
    {
    }
    std::optional<CaptureError> addStreamOutput(const std::shared_ptr<CaptureStreamOutput>& output,
                                                CaptureOutputType type) override
    {
        if (type != CaptureOutputType::screen)
            return inner_->addStreamOutput(output, type);
        screenOutput_ = std::make_shared<HoldingOutput>(output, hold_); // the inner stream keeps it weakly
        return inner_->addStreamOutput(screenOutput_, type);
    }
    void startCapture() override { inner_->startCapture(); }
    void stopCapture(Completion completion) override { inner_->stopCapture(std::move(completion)); }
    void updateConfiguration(const StreamConfiguration& configuration, Completion completion) override
    {
        inner_->updateConfiguration(configuration, std::move(completion));
    }
    void updateContentFilter(const ContentFilter& filter, Completion completion) override
    {
        inner_->updateContentFilter(filter, std::move(completion));
    }

private:
    std::shared_ptr<CaptureStream> inner_;
    std::shared_ptr<Hold> hold_;
    std::shared_ptr<HoldingOutput> screenOutput_;
};

class HoldingSource : public ScreenSource {
public:
    explicit HoldingSource(std::shared_ptr<FakeScreenSource> inner) : inner_(std::move(inner)) {}
    QString backendName() const override { return inner_->backendName(); }
    void getShareableContent(bool excludingDesktopWindows, bool onScreenWindowsOnly,
                             ContentCompletion completion) override
    {
        inner_->getShareableContent(excludingDesktopWindows, onScreenWindowsOnly, std::move(completion));
    }
    std::shared_ptr<CaptureStream> makeStream(const ContentFilter& filter,
                                              const StreamConfiguration& configuration) override
    {
        return std::make_shared<HoldingStream>(inner_->makeStream(filter, configuration), hold);
    }
    QString ownBundleIdentifier() const override { return inner_->ownBundleIdentifier(); }

    std::shared_ptr<Hold> hold = std::make_shared<Hold>();

private:
    std::shared_ptr<FakeScreenSource> inner_;
};

class ScreenRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetCaptureSettings();
        HomeManger::resetShared();
        chooseDisplay(1);
        recorder = ScreenRecorder::create(source);
        recorder->videoSource = sink.source;
        recorder->setFrameClock([this] { return clockNs.load(); });
    }
    void TearDown() override
    {
        bool stopped = false;
        recorder->stop([&] { stopped = true; });
        test::waitUntil([&] { return stopped; });
        HomeManger::resetShared();
    }

    static void chooseDisplay(quint32 id)
    {
        HomeManger::shared().mirrorContentType = MirrorContentType::screen;
        HomeManger::shared().currentMirrorContent = MirrorContent(QStringLiteral("Display"), id, QImage());
    }
    static void chooseWindow(quint32 id)
    {
        HomeManger::shared().mirrorContentType = MirrorContentType::window;
        HomeManger::shared().currentMirrorContent = MirrorContent(QStringLiteral("Window"), id, QImage());
    }

    // Starts and waits until the engine's stream runs (or the start ended without one).
    bool startAndWait()
    {
        ended = false;
        const size_t before = source->streams().size();
        recorder->start([this] { ended = true; });
        return test::waitUntil([&] {
            return ended || (source->streams().size() > before && source->lastStream()->isStarted());
        });
    }
    bool stopAndWait()
    {
        bool stopped = false;
        recorder->stop([&] { stopped = true; });
        return test::waitUntil([&] { return stopped; });
    }
    // Emits and waits until the sink has the frame.
    bool deliver(const CaptureSample& sample)
    {
        const size_t before = sink.count();
        if (!source->lastStream()->emitSample(sample))
            return false;
        return test::waitUntil([&] {
            recorder->syncFrameQueue();
            return sink.count() > before;
        });
    }
    void resendAt(qint64 nowNs)
    {
        clockNs = nowNs;
        recorder->resendLastFrame();
        recorder->syncFrameQueue();
    }

    test::ManualClockScope timers; // the 0.5 s resend timer only fires when a test moves time
    std::shared_ptr<FakeScreenSource> source = std::make_shared<FakeScreenSource>();
    RecordingSink sink;
    std::shared_ptr<ScreenRecorder> recorder;
    std::atomic<qint64> clockNs{1000 * kMs};
    bool ended = false;
};

TEST_F(ScreenRecorderTest, FramesReachTheVideoSourceWithRisingTimeStamps)
{
    ASSERT_TRUE(startAndWait());
    ASSERT_TRUE(recorder->isRunning());
    for (int i = 0; i < 5; ++i) {
        clockNs += 33 * kMs;
        ASSERT_TRUE(deliver(sampleAt((10'000 + i * 33) * kMs)));
    }
    // A still screen: the last frame goes out again, later than every frame before it.
    resendAt(clockNs + 600 * kMs);
    ASSERT_EQ(sink.count(), 6u);
    // A sample captured before that resend went out arrives after it and still gets a later time.
    ASSERT_TRUE(deliver(sampleAt((10'000 + 4 * 33 + 10) * kMs)));
    std::lock_guard lock(sink.mutex);
    for (size_t i = 1; i < sink.timesUs.size(); ++i)
        EXPECT_GT(sink.timesUs[i], sink.timesUs[i - 1]) << "frame " << i;
    EXPECT_EQ(sink.timesUs.front(), 10'000'000);
    EXPECT_EQ(sink.pixels[5], sink.pixels[4]) << "the resent frame carries the same pixels";
}

struct ResendRow {
    const char* name;
    int fps;
    qint64 silenceNs;
    bool resent;
};

TEST_F(ScreenRecorderTest, ResendsTheLastFrameOnlyAfterMoreThanHalfASecond)
{
    const ResendRow rows[] = {
        {"just under", 30, 499 * kMs, false},
        {"exactly 0.5 s", 30, 500 * kMs, false},
        {"just over", 30, 500 * kMs + 1000, true},
        {"long still", 30, 3000 * kMs, true},
        {"frame rate 0 never resends", 0, 3000 * kMs, false},
    };
    ASSERT_TRUE(startAndWait());
    for (const ResendRow& row : rows) {
        SCOPED_TRACE(row.name);
        captureFPS = 30;
        clockNs += 10 * kMs;
        const qint64 sentAt = clockNs;
        ASSERT_TRUE(deliver(sampleAt(clockNs)));
        captureFPS = row.fps;
        const size_t before = sink.count();
        const qint64 lastStamp = [&] { std::lock_guard lock(sink.mutex); return sink.timesUs.back(); }();
        resendAt(sentAt + row.silenceNs);
        EXPECT_EQ(sink.count(), before + (row.resent ? 1 : 0));
        if (row.resent) {
            std::lock_guard lock(sink.mutex);
            EXPECT_EQ(sink.timesUs.back(), lastStamp + row.silenceNs / 1000) << "last time plus the silence";
        }
    }
}

// A frame goes out on the capture stream's own thread as it is captured: it reaches the video source
// while the main thread takes no events (as while it paints), with nothing queued in between.
TEST_F(ScreenRecorderTest, FramesLeaveOnTheStreamThreadWithoutWaitingForTheMainThread)
{
    ASSERT_TRUE(startAndWait());
    std::thread capture([&] {
        for (int i = 0; i < 3; ++i)
            source->lastStream()->emitSample(sampleAt((10'000 + i * 33) * kMs));
    });
    capture.join();
    EXPECT_EQ(sink.count(), 3u);
    // Suspended output: the stream's thread drops the frame, as the capture loop did.
    recorder->outputSuspended = true;
    std::thread suspended([&] { source->lastStream()->emitSample(sampleAt(10'200 * kMs)); });
    suspended.join();
    EXPECT_EQ(sink.count(), 3u);
}

// Frames from the stream's thread and resends from the frame queue at the same time: each goes out
// whole and after the one before it, with a later time stamp.
TEST_F(ScreenRecorderTest, ResendsAndCapturedFramesInterleaveWithRisingTimeStamps)
{
    ASSERT_TRUE(startAndWait());
    constexpr int kFrames = 200;
    std::thread capture([&] {
        for (int i = 0; i < kFrames; ++i)
            source->lastStream()->emitSample(sampleAt((10'000 + i) * kMs));
    });
    for (int i = 0; i < kFrames; ++i) {
        clockNs += 600 * kMs;
        recorder->resendLastFrame();
    }
    capture.join();
    recorder->syncFrameQueue();
    std::lock_guard lock(sink.mutex);
    EXPECT_GE(sink.timesUs.size(), static_cast<size_t>(kFrames));
    for (size_t i = 1; i < sink.timesUs.size(); ++i)
        ASSERT_GT(sink.timesUs[i], sink.timesUs[i - 1]) << "frame " << i;
}

// The owner drops the recorder while a capture thread stands between taking hold of the stream's
// output and handing it a sample: that sample, and every later one of the stream (which still runs),
// reaches nothing of the recorder that is gone.
TEST_F(ScreenRecorderTest, ACaptureThreadNeverReachesADestroyedRecorder)
{
    auto fake = std::make_shared<FakeScreenSource>();
    auto holding = std::make_shared<HoldingSource>(fake);
    RecordingSink ownSink;
    auto dropped = ScreenRecorder::create(holding);
    dropped->videoSource = ownSink.source;
    dropped->start();
    ASSERT_TRUE(test::waitUntil([&] { return fake->lastStream() && fake->lastStream()->isStarted(); }));
    const std::shared_ptr<FakeCaptureStream> stream = fake->lastStream();
    ASSERT_TRUE(stream->emitSample(sampleAt(10'000 * kMs)));
    ASSERT_EQ(ownSink.count(), 1u);

    holding->hold->arm();
    std::thread capture([&] { stream->emitSample(sampleAt(10'033 * kMs)); });
    ASSERT_TRUE(holding->hold->waitHeld());
    dropped.reset();
    holding->hold->release();
    capture.join();
    EXPECT_EQ(ownSink.count(), 1u);

    std::thread later([&] { stream->emitSample(sampleAt(10'066 * kMs)); });
    later.join();
    EXPECT_EQ(ownSink.count(), 1u);
    test::pump(); // what the stream handed on waits on the main queue and finds no recorder
    EXPECT_EQ(ownSink.count(), 1u);
}

// A resend still queued when the cast stops runs after the stop and sends nothing.
TEST_F(ScreenRecorderTest, AResendQueuedBeforeAStopSendsNothingAfterIt)
{
    ASSERT_TRUE(startAndWait());
    ASSERT_TRUE(deliver(sampleAt(clockNs)));
    const size_t sent = sink.count();
    std::mutex mutex;
    std::condition_variable changed;
    bool blocking = false;
    bool released = false;
    // The frame queue is kept busy while the resend waits behind and the stop runs to its end.
    std::thread busy([&] {
        recorder->syncFrameQueue([&] {
            std::unique_lock lock(mutex);
            blocking = true;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        });
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return blocking; });
    }
    clockNs += 600 * kMs;
    recorder->resendLastFrame();
    ASSERT_TRUE(stopAndWait());
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    busy.join();
    recorder->syncFrameQueue();
    EXPECT_EQ(sink.count(), sent);
}

TEST_F(ScreenRecorderTest, TheResendTimerTicksEveryHalfSecondWhileCapturing)
{
    ASSERT_TRUE(startAndWait());
    ASSERT_TRUE(deliver(sampleAt(clockNs)));
    clockNs += 600 * kMs;
    timers.clock.advance(ScreenRecorder::kResendInterval);
    EXPECT_TRUE(test::waitUntil([&] {
        recorder->syncFrameQueue();
        return sink.count() == 2;
    }));
    ASSERT_TRUE(stopAndWait());
    EXPECT_FALSE(recorder->hasResendTimer());
    EXPECT_EQ(timers.clock.pendingTimers(), 0) << "stop leaves no timer behind";
}

// The start sequence: (situation) -> (running?, closeCastView, streams made, content requests, ended).
struct StartRow {
    const char* name;
    std::function<void(ScreenRecorderTest&, FakeScreenSource&)> arrange;
    bool running;
    int closeCastView;
    size_t streams;
    int contentRequests;
};

TEST_F(ScreenRecorderTest, StartSequenceTable)
{
    const std::vector<StartRow> rows = {
        {"display found", [](auto&, auto&) {}, true, 0, 1, 1},
        {"window found", [](auto&, auto&) { chooseWindow(100); }, true, 0, 1, 1},
        {"no chosen content and nothing selected before",
         [](auto&, auto&) { HomeManger::shared().currentMirrorContent.reset(); }, false, 1, 0, 0},
        {"chosen display not listed", [](auto&, auto&) { chooseDisplay(77); }, false, 1, 0, 1},
        {"content list fails, nothing selected before",
         [](auto&, FakeScreenSource& s) { s.setContentError(CaptureError{9, QStringLiteral("refused")}); }, false, 1, 0, 1},
        {"screen output cannot be added",
         [](auto&, FakeScreenSource& s) {
             s.setAddOutputError(CaptureOutputType::screen, CaptureError{3, QStringLiteral("no output")});
         },
         false, 1, 1, 1},
    };
    for (const StartRow& row : rows) {
        SCOPED_TRACE(row.name);
        HomeManger::resetShared();
        chooseDisplay(1);
        source = std::make_shared<FakeScreenSource>();
        recorder = ScreenRecorder::create(source);
        recorder->videoSource = sink.source;
        row.arrange(*this, *source);
        Posted posted;
        ended = false;
        recorder->start([this] { ended = true; });
        ASSERT_TRUE(test::waitUntil([&] {
            return ended || (source->lastStream() && source->lastStream()->isStarted());
        }));
        test::pump(); // a failing stream's end arrives on the main queue
        EXPECT_TRUE(test::waitUntil([&] { return recorder->isRunning() == row.running; }));
        EXPECT_EQ(posted[notifications::kCloseCastView], row.closeCastView);
        EXPECT_EQ(posted[ScreenRecorder::kMoveFloatingBarToDisplay], 1) << "posted first, even when the start fails";
        EXPECT_EQ(source->streams().size(), row.streams);
        EXPECT_EQ(source->contentRequests(), row.contentRequests);
        EXPECT_EQ(ended, !row.running);
        ASSERT_TRUE(stopAndWait());
    }
}

TEST_F(ScreenRecorderTest, ASecondStartWhileRunningChangesNothing)
{
    ASSERT_TRUE(startAndWait());
    Posted posted;
    bool secondEnded = false;
    recorder->start([&] { secondEnded = true; });
    EXPECT_TRUE(secondEnded);
    EXPECT_EQ(posted[ScreenRecorder::kMoveFloatingBarToDisplay], 0);
    EXPECT_EQ(source->streams().size(), 1u);
}

TEST_F(ScreenRecorderTest, FailedContentListKeepsTheEarlierSelection)
{
    ASSERT_TRUE(startAndWait());
    ASSERT_TRUE(stopAndWait());
    source->setContentError(CaptureError{9, QStringLiteral("refused")});
    ASSERT_TRUE(startAndWait());
    EXPECT_TRUE(recorder->isRunning());
    ASSERT_EQ(source->streams().size(), 2u);
    EXPECT_EQ(source->lastStream()->filter().display().displayID, 1u);
}

// A stream that ends by itself closes the cast, and the user reads why in words.
TEST_F(ScreenRecorderTest, StreamErrorClosesTheCastSaysWhyAndLeavesTheRestToStop)
{
    struct Toasts {
        Toasts() { HomeManger::setToastPresenter([this](const QString& text) { texts << text; }); }
        ~Toasts() { HomeManger::setToastPresenter(nullptr); }
        QStringList texts;
    } toasts;
    using Reason = CaptureError::Reason;
    const std::pair<Reason, const char*> rows[] = {
        {Reason::endedByDesktop, "ScreenShareEndedDescription"},
        {Reason::cancelledByUser, "ScreenShareCancelledDescription"},
        {Reason::refusedByDesktop, "ScreenShareRefusedDescription"},
        {Reason::failed, "ScreenShareFailedDescription"},
    };
    for (const auto& [reason, key] : rows) {
        SCOPED_TRACE(key);
        toasts.texts.clear();
        ASSERT_TRUE(startAndWait());
        Posted posted;
        source->lastStream()->stopWithError({7, QStringLiteral("compositor ended it"), reason});
        ASSERT_TRUE(test::waitUntil([&] { return ended; }));
        EXPECT_FALSE(recorder->isRunning());
        EXPECT_EQ(posted[notifications::kCloseCastView], 1);
        EXPECT_EQ(toasts.texts, QStringList{Localization::localized(QString::fromLatin1(key))});
        EXPECT_TRUE(recorder->isCapturing()) << "stop() ends the rest";
        EXPECT_TRUE(recorder->hasResendTimer());
        ASSERT_TRUE(stopAndWait());
        EXPECT_FALSE(recorder->isCapturing());
        EXPECT_FALSE(recorder->hasResendTimer());
        EXPECT_FALSE(recorder->hasVideoCapturer());
    }
}

TEST_F(ScreenRecorderTest, FilterRestartStartsANewStreamWithANewFilter)
{
    test::LogCapture log;
    Log::logger().set_level(spdlog::level::debug);
    ASSERT_TRUE(startAndWait());
    const auto first = source->lastStream();
    recorder->outputSuspended = true;
    // While the output is suspended, samples are dropped.
    ASSERT_TRUE(first->emitFrame());
    bool restarted = false;
    recorder->requestFilterRestart([&] { restarted = true; });
    ASSERT_TRUE(test::waitUntil([&] { return source->streams().size() == 2 && source->lastStream()->isStarted(); }));
    EXPECT_TRUE(restarted);
    EXPECT_TRUE(first->isStopped());
    EXPECT_FALSE(recorder->outputSuspended);
    EXPECT_FALSE(recorder->pendingFilterRestart);
    EXPECT_TRUE(recorder->isRunning());
    EXPECT_EQ(sink.count(), 0u);
    int restartLines = 0;
    for (const auto& line : log.lines())
        restartLines += line.find("[AllowList] restarting capture stream with updated filter") != std::string::npos;
    EXPECT_EQ(restartLines, 1);
    // Frames of the new stream flow.
    ASSERT_TRUE(deliver(sampleAt(clockNs)));
    Log::logger().set_level(spdlog::level::warn);
}

TEST_F(ScreenRecorderTest, StopDuringStartEndsItBeforeAnyStream)
{
    Posted posted;
    int safe = 0;
    recorder->onSafeToDisconnect = [&] { ++safe; };
    ended = false;
    recorder->start([this] { ended = true; });
    ASSERT_TRUE(recorder->isStarting()); // waiting for the content list
    bool stopped = false;
    recorder->stop([&] { stopped = true; });
    ASSERT_TRUE(test::waitUntil([&] { return stopped && safe == 1; }));
    test::pump(50); // the content list's answer comes in and must change nothing
    EXPECT_TRUE(ended);
    EXPECT_FALSE(recorder->isRunning());
    EXPECT_FALSE(recorder->isCapturing());
    EXPECT_TRUE(source->streams().empty());
    EXPECT_EQ(posted[notifications::kCloseCastView], 0);
    EXPECT_EQ(safe, 1);
}

TEST_F(ScreenRecorderTest, UnusableSampleEndsTheCaptureAndItsStream)
{
    ASSERT_TRUE(startAndWait());
    CaptureSample bad = sampleAt(clockNs);
    bad.dataIsReady = false;
    ASSERT_TRUE(source->lastStream()->emitSample(bad));
    ASSERT_TRUE(test::waitUntil([&] { return ended; }));
    EXPECT_TRUE(test::waitUntil([&] { return source->lastStream()->isStopped(); }));
    EXPECT_EQ(sink.count(), 0u);
}

TEST_F(ScreenRecorderTest, StopRunsTheDisconnectStepOnceAndLeavesNothingRunning)
{
    ASSERT_TRUE(startAndWait());
    ASSERT_TRUE(deliver(sampleAt(clockNs)));
    int safe = 0;
    recorder->onSafeToDisconnect = [&] { ++safe; };
    ASSERT_TRUE(stopAndWait());
    ASSERT_TRUE(test::waitUntil([&] { return safe == 1; }));
    EXPECT_TRUE(ended);
    EXPECT_FALSE(recorder->isRunning());
    EXPECT_FALSE(recorder->hasVideoCapturer());
    EXPECT_FALSE(recorder->hasResendTimer());
    EXPECT_TRUE(source->lastStream()->isStopped());
    EXPECT_FALSE(source->lastStream()->emitFrame()) << "the stream is over";
    // A resend after stop reaches nothing.
    const size_t before = sink.count();
    resendAt(clockNs + 3000 * kMs);
    EXPECT_EQ(sink.count(), before);
    ASSERT_TRUE(stopAndWait());
    test::pump();
    EXPECT_EQ(safe, 1) << "a second stop does not run it again";
}

TEST_F(ScreenRecorderTest, StopCancelsPendingChecks)
{
    Posted posted;
    chooseDisplay(77); // not listed: a check would count it missing
    bool checked = false;
    recorder->checkContentStatus([&] { checked = true; });
    recorder->checkContentStatus([&] { checked = true; });
    ASSERT_TRUE(stopAndWait());
    ASSERT_TRUE(test::waitUntil([&] { return checked; }));
    test::pump();
    EXPECT_EQ(recorder->contentNotFoundCount(), 0);
    EXPECT_EQ(posted[notifications::kCloseCastView], 0);
}

TEST_F(ScreenRecorderTest, ContentMissingTwiceClosesTheCast)
{
    Posted posted;
    chooseDisplay(77);
    auto check = [&] {
        bool done = false;
        recorder->checkContentStatus([&] { done = true; });
        ASSERT_TRUE(test::waitUntil([&] { return done; }));
    };
    check();
    EXPECT_EQ(recorder->contentNotFoundCount(), 1);
    EXPECT_EQ(posted[notifications::kCloseCastView], 0);
    check();
    EXPECT_EQ(posted[notifications::kCloseCastView], 1);
    EXPECT_EQ(recorder->contentNotFoundCount(), 0);
    // Missing once, then found again: the count starts over and the cast goes on.
    check();
    chooseDisplay(1);
    check();
    EXPECT_EQ(recorder->contentNotFoundCount(), 0);
    chooseDisplay(77);
    check();
    EXPECT_EQ(posted[notifications::kCloseCastView], 1);
}

TEST_F(ScreenRecorderTest, AResizedWindowPostsOneResolutionUpdate)
{
    chooseWindow(100);
    Posted posted;
    auto check = [&] {
        bool done = false;
        recorder->checkContentStatus([&] { done = true; });
        ASSERT_TRUE(test::waitUntil([&] { return done; }));
    };
    check(); // first check records the size
    EXPECT_EQ(posted[kUpdateResolutionNotification], 0);
    ASSERT_TRUE(HomeManger::shared().selectedContentSize);
    EXPECT_EQ(*HomeManger::shared().selectedContentSize, QSizeF(640, 480));
    auto content = FakeScreenSource::defaultContent();
    content.windows[0].frame.moveTo(300, 300); // moved, same size
    source->setContent(content);
    check();
    EXPECT_EQ(posted[kUpdateResolutionNotification], 0);
    content.windows[0].frame.setSize(QSize(800, 600));
    source->setContent(content);
    check();
    check();
    EXPECT_EQ(posted[kUpdateResolutionNotification], 1);
    EXPECT_EQ(recorder->contentNotFoundCount(), 0);
}

TEST_F(ScreenRecorderTest, ReplacingARecorderStopsTheOldOneFirst)
{
    ASSERT_TRUE(startAndWait());
    RecorderSlot slot;
    slot.replace(recorder);
    auto next = ScreenRecorder::create(source);
    bool replaced = false;
    slot.replace(next, [&] { replaced = true; });
    ASSERT_TRUE(test::waitUntil([&] { return replaced; }));
    EXPECT_FALSE(recorder->isRunning());
    EXPECT_TRUE(source->lastStream()->isStopped());
    EXPECT_EQ(slot.recorder(), next);
}

struct FrameSizeRow {
    QRect frame;
    double pps;
    double scale;
    QSize expected;
};

TEST_F(ScreenRecorderTest, FrameSizeFollowsTheDisplayAndTheScale)
{
    const FrameSizeRow rows[] = {
        {QRect(0, 0, 2880, 1800), 2.0, 1.0, QSize(2880, 1800)},
        {QRect(0, 0, 2880, 1800), 2.0, 0.75, QSize(1440, 900)},
        {QRect(0, 0, 2880, 1800), 2.0, 0.5, QSize(960, 600)},
        {QRect(0, 0, 1920, 1080), 1.0, 1.0, QSize(1920, 1080)},
    };
    for (const auto& row : rows) {
        auto content = FakeScreenSource::defaultContent();
        content.displays[0].frame = row.frame;
        content.displays[0].pointPixelScale = row.pps;
        source->setContent(content);
        captureScale = row.scale;
        ASSERT_TRUE(startAndWait());
        EXPECT_EQ(recorder->getFrameSize(), row.expected);
        EXPECT_EQ(source->lastStream()->configuration().width, row.expected.width());
        EXPECT_EQ(recorder->adaptedOutputSize(), row.expected);
        ASSERT_TRUE(stopAndWait());
    }
    chooseWindow(100);
    captureScale = 0.5;
    ASSERT_TRUE(startAndWait());
    EXPECT_EQ(recorder->getFrameSize(), QSize(960, 600)) << "a window always gets the fallback size";
}

TEST_F(ScreenRecorderTest, OfferedWindowsAreSortedAndLeaveOutThisProgram)
{
    ShareableContent content = FakeScreenSource::defaultContent();
    const CaptureApplication zeta{QStringLiteral("z.desktop"), QStringLiteral("zeta"), 1};
    const CaptureApplication alpha{QStringLiteral("a.desktop"), QStringLiteral("Alpha"), 2};
    const CaptureApplication own{source->ownBundleIdentifier(), QStringLiteral("Lumacaster2"), 3};
    const CaptureApplication nameless{QStringLiteral("n.desktop"), QString(), 4};
    content.windows = {{1, QStringLiteral("z1"), zeta, {}, true},      {2, QStringLiteral("a1"), alpha, {}, true},
                       {3, QStringLiteral("own"), own, {}, true},      {4, QStringLiteral("z2"), zeta, {}, true},
                       {5, QStringLiteral("x"), nameless, {}, true},   {6, QStringLiteral("orphan"), std::nullopt, {}, true}};
    source->setContent(content);
    bool done = false;
    recorder->refreshAvailableContent([&] { done = true; });
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    std::vector<quint32> ids;
    for (const auto& w : recorder->availableWindows())
        ids.push_back(w.windowID);
    EXPECT_EQ(ids, (std::vector<quint32>{2, 1, 4}));
    ASSERT_EQ(recorder->ownAppWindows().size(), 1u);
    EXPECT_EQ(recorder->ownAppWindows()[0].windowID, 3u);
}

TEST_F(ScreenRecorderTest, WindowLabels)
{
    const CaptureApplication app{QStringLiteral("x.desktop"), QStringLiteral("XTerm"), 1};
    EXPECT_EQ(ScreenRecorder::windowDisplayName({7, QStringLiteral("shell"), app, {}, true}), QStringLiteral("XTerm: shell"));
    EXPECT_EQ(ScreenRecorder::windowDisplayName({7, QStringLiteral("shell"), std::nullopt, {}, true}), QStringLiteral("shell"));
    EXPECT_EQ(ScreenRecorder::windowDisplayName({7, QString(), app, {}, true}), QStringLiteral("XTerm: 7"));
    EXPECT_EQ(ScreenRecorder::windowDisplayName({7, QString(), std::nullopt, {}, true}), QString());
}

TEST_F(ScreenRecorderTest, ListFailurePostsCloseAllAlertview)
{
    Posted posted;
    source->setContentError(CaptureError{9, QStringLiteral("refused")});
    bool done = false;
    recorder->refreshAvailableContent([&] { done = true; });
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(posted[notifications::kCloseAllAlertview], 1);
    bool answer = true;
    bool answered = false;
    recorder->hasCapturePermission([&](bool ok) { answer = ok; answered = true; });
    ASSERT_TRUE(test::waitUntil([&] { return answered; }));
    EXPECT_FALSE(answer);
}

} // namespace
} // namespace lc
