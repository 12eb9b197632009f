// The capture-session casting path on a fake screen source: the WebRTC capturer keeps frames near or
// under 1080 lines at the board's scale (and settles, without restarting for ever), follows the board's
// capture settings, captures the extended display once it is listed, and asks its owner about the
// extended display for every frame until told; the TCP capture sizes its encoder at 0.6 of the screen,
// sends H.264 units that start with the parameter sets, and sends sound only while the board lets it.

#include "app/capture/LCScreenCapture.h"
#include "app/capture/RTCScreenCapturer.h"
#include "app/core/CaptureSettings.h"
#include "platform/capture/FakeScreenSource.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/webrtc/MediaStream.h"

#include "TestUtil.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace lc {
namespace {

ShareableContent oneDisplay(int width, int height)
{
    ShareableContent content;
    content.displays.push_back(CaptureDisplay{7, QStringLiteral("FAKE-1"), QRect(0, 0, width, height), 1.0});
    return content;
}

struct Counted {
    std::atomic<int> count{0};
    explicit Counted(const char* name)
    {
        NotificationCenter::defaultCenter().addObserver(this, QString::fromLatin1(name),
                                                        [this](const Notification&) { ++count; });
    }
    ~Counted() { NotificationCenter::defaultCenter().removeObserver(this); }
};

class CaptureSessionPath : public testing::Test {
protected:
    void SetUp() override
    {
        resetCaptureSettings();
        source->setContent(oneDisplay(3840, 2160));
    }
    void TearDown() override { resetCaptureSettings(); }

    std::shared_ptr<FakeCaptureStream> startedStream(int streams = 1)
    {
        std::shared_ptr<FakeCaptureStream> stream;
        const bool ok = test::waitUntil([&] {
            if (static_cast<int>(source->streams().size()) < streams)
                return false;
            stream = source->lastStream();
            return stream->isStarted();
        });
        return ok ? stream : nullptr;
    }

    std::shared_ptr<FakeScreenSource> source = std::make_shared<FakeScreenSource>();
};

TEST_F(CaptureSessionPath, TheScaleRuleSettlesNearOrUnder1080Lines)
{
    struct Row {
        double scale;
        int height;
        double captureScale;
        double next;
    };
    const Row rows[] = {
        {1.0, 2160, 1.0, 0.5},  // a 4K display halves
        {0.5, 1080, 1.0, 0.5},  // and stays there
        {0.5, 900, 1.0, 1.0},   // a smaller display goes back to full size
        {1.0, 900, 1.0, 1.0},
        {1.0, 1080, 1.0, 1.0},
        {0.54, 1079, 1.0, 0.54}, // a frame rounded just under the limit keeps its scale
        {1.0, 1080, 0.5, 0.5},   // at half the board's scale: 540 lines
        {0.5, 540, 0.5, 0.5},
        {1.0, 2160, 0.5, 0.25},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.scale << " " << row.height << " " << row.captureScale);
        EXPECT_DOUBLE_EQ(RTCScreenCapturer::nextScaleFactor(row.scale, row.height, row.captureScale), row.next);
    }
}

TEST_F(CaptureSessionPath, A4KDisplayIsCapturedAt1080LinesAndTheBoardsSettingsApply)
{
    auto video = std::make_shared<VideoSource>();
    const auto capturer = RTCScreenCapturer::create(video, source);
    QSizeF reported;
    capturer->reportResolution = [&](double w, double h) { reported = QSizeF(w, h); };
    capturer->isExtendDisplayReady = true;
    capturer->startScreenCapture();
    const auto stream = startedStream();
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->configuration().width, 3840);
    EXPECT_EQ(stream->configuration().height, 2160);
    EXPECT_EQ(stream->configuration().minimumFrameIntervalRate, 30);
    EXPECT_EQ(stream->configuration().pixelFormat, PixelFormat::NV12);

    ASSERT_TRUE(stream->emitFrame());
    ASSERT_TRUE(test::waitUntil([&] { return stream->configurationUpdates() == 1; }));
    EXPECT_EQ(stream->configuration().height, 1080);
    EXPECT_EQ(stream->configuration().width, 1920);
    // The frame that asked for the new scale still went out.
    EXPECT_EQ(video->framesPushed(), 1);
    ASSERT_TRUE(stream->emitFrame());
    test::pump(50);
    EXPECT_EQ(stream->configurationUpdates(), 1);
    EXPECT_DOUBLE_EQ(capturer->screenScaleFactor(), 0.5);

    // The board asks for half the size at 15 frames a second.
    captureScale = 0.5;
    captureFPS = 15;
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kUpdateResolutionNotification));
    ASSERT_TRUE(test::waitUntil([&] { return stream->configurationUpdates() == 2; }));
    EXPECT_EQ(stream->configuration().height, 540);
    EXPECT_EQ(stream->configuration().minimumFrameIntervalRate, 15);
    EXPECT_EQ(video->frameRate(), 15);

    // Stopped: no frame reaches the video source.
    capturer->stopScreenCapture();
    EXPECT_FALSE(capturer->isCapturing());
    const qint64 before = video->framesPushed();
    stream->emitFrame();
    EXPECT_EQ(video->framesPushed(), before);
}

TEST_F(CaptureSessionPath, EveryFrameAsksAboutTheExtendedDisplayUntilTheOwnerSaysItIsReady)
{
    Counted asks(RTCScreenCapturer::kDisableExtebdDisplay);
    auto video = std::make_shared<VideoSource>();
    const auto capturer = RTCScreenCapturer::create(video, source);
    capturer->startScreenCapture();
    const auto stream = startedStream();
    ASSERT_TRUE(stream);
    stream->emitFrame();
    stream->emitFrame();
    ASSERT_TRUE(test::waitUntil([&] { return asks.count == 2; }));
    capturer->isExtendDisplayReady = true;
    stream->emitFrame();
    test::pump(50);
    EXPECT_EQ(asks.count, 2);
    // A sample without a picture, or of several samples, is dropped before anything.
    CaptureSample empty;
    empty.numSamples = 2;
    capturer->captureOutput(empty);
    EXPECT_EQ(video->framesPushed(), 3);
}

TEST_F(CaptureSessionPath, TheExtendedDisplayIsCapturedOnceListedAndGoesWithTheStop)
{
    Counted moved(RTCScreenCapturer::kMoveToExtendDisplay);
    source->setVirtualDisplayListedAfter(1);
    auto video = std::make_shared<VideoSource>();
    const auto capturer = RTCScreenCapturer::create(video, source);
    capturer->isExtendDisplayEnable = true;
    ASSERT_TRUE(capturer->createVirtualDisplay(QGuiApplication::primaryScreen()));
    EXPECT_EQ(source->virtualDisplayCount(), 1);
    // Not listed at the first look: a second one comes 2 s later.
    ASSERT_TRUE(test::waitUntil([&] { return moved.count == 1; }, 8000));
    const auto stream = startedStream();
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->filter().display().name, QString::fromLatin1(ScreenCaptureSession::kExtendedDisplayName));
    EXPECT_TRUE(capturer->isCapturing());
    capturer->stopScreenCapture();
    EXPECT_EQ(source->virtualDisplayCount(), 0);

    // Where no extended display can be made, nothing starts and the reason is given.
    source->setVirtualDisplayUnavailable(QStringLiteral("no spare output"));
    QString why;
    EXPECT_FALSE(capturer->createVirtualDisplay(QGuiApplication::primaryScreen(), &why));
    EXPECT_EQ(why, QStringLiteral("no spare output"));
}

TEST_F(CaptureSessionPath, TheTcpEncoderSizeIsSixTenthsOfTheScreenInEvenPixels)
{
    struct Row {
        QSizeF points;
        double ratio;
        double scale;
        QSize size;
    };
    const Row rows[] = {
        {{1440, 900}, 2, 0.6, {1728, 1080}},
        {{1512, 982}, 2, 0.6, {1814, 1178}},
        {{1440, 900}, 2, 0.3, {864, 540}},
        {{1280, 800}, 1, 0.6, {768, 480}},
        {{1366, 768}, 1, 0.6, {818, 460}}, // 819.6 x 460.8: whole, even
        {{0, 0}, 1, 0.6, {0, 0}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(LCScreenCapture::encoderSize(row.points, row.ratio, row.scale), row.size);
}

TEST_F(CaptureSessionPath, TheTcpCaptureSendsH264UnitsAndSoundOnlyWhileTheBoardLetsIt)
{
    source->setContent(oneDisplay(1280, 800));
    const auto capture = LCScreenCapture::create(source);
    std::mutex mutex;
    std::vector<QByteArray> units;
    std::vector<QByteArray> sound;
    capture->videoOutput = [&](const QByteArray& unit) {
        std::lock_guard lock(mutex);
        units.push_back(unit);
    };
    capture->audioOutput = [&](const QByteArray& pcm) {
        std::lock_guard lock(mutex);
        sound.push_back(pcm);
    };
    capture->isExtendDisplayReady = true;
    capture->startScreenCapture();
    const auto stream = startedStream();
    ASSERT_TRUE(stream);
    const QSize expected = LCScreenCapture::encoderSize(QGuiApplication::primaryScreen()->geometry().size(),
                                                        QGuiApplication::primaryScreen()->devicePixelRatio(), 0.6);
    EXPECT_EQ(capture->encoderSizeNow(), expected);
    // Frames wait for the video socket ("SocketConnected").
    stream->emitFrame();
    capture->encoder()->waitForQueue();
    EXPECT_TRUE(units.empty());
    NotificationCenter::defaultCenter().post(QStringLiteral("SocketConnected"));
    ASSERT_TRUE(capture->isCapturing());
    capture->encoder()->waitForQueue();
    for (int i = 0; i < 3; ++i)
        stream->emitFrame(static_cast<uint8_t>(40 * i));
    {
        std::lock_guard lock(mutex);
        ASSERT_GE(units.size(), 3u);
        // Annex B units, the first one holding the sequence and picture parameter sets.
        EXPECT_TRUE(units.front().startsWith(QByteArray("\x00\x00\x00\x01\x67", 5))) << units.front().left(8).toHex().toStdString();
        EXPECT_TRUE(units.front().contains(QByteArray("\x00\x00\x00\x01\x68", 5)));
    }

    isHostAudioEnabled = true;
    capture->audioOutputBytes(QByteArray(882, '\x01'));
    isHostAudioEnabled = false;
    capture->audioOutputBytes(QByteArray(882, '\x02'));
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(sound.size(), 1u);
        EXPECT_EQ(sound.front(), QByteArray(882, '\x02'));
    }
    capture->stopScreenCapture();
    EXPECT_FALSE(capture->isCapturing());
}

} // namespace
} // namespace lc
