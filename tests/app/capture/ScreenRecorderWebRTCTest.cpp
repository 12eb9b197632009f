// A display cast end to end under X11: the real X11 screen source, the recorder, and two real WebRTC
// clients on loopback; the far side decodes the frames and the test reads a pixel of a window of
// known colour in them.

#include "app/capture/ScreenRecorder.h"
#include "app/core/CaptureSettings.h"
#include "app/core/HomeManger.h"
#include "platform/capture/X11ScreenSource.h"
#include "platform/webrtc/GstPeerConnectionFactory.h"
#include "TestUtil.h"
#include "WebRTCTestPeers.h"
#include "X11TestWindows.h"

#include <gtest/gtest.h>

#include <mutex>

namespace lc {
namespace {

// Y, U, V of the decoded picture at (x, y), whatever 4:2:0 layout the decoder gave.
std::array<int, 3> yuvAt(const PixelBuffer& frame, int x, int y)
{
    const int luma = frame.plane(0)[static_cast<size_t>(y) * frame.stride(0) + x];
    if (frame.format() == PixelFormat::NV12) {
        const uint8_t* uv = frame.plane(1) + static_cast<size_t>(y / 2) * frame.stride(1) + (x / 2) * 2;
        return {luma, uv[0], uv[1]};
    }
    return {luma, frame.plane(1)[static_cast<size_t>(y / 2) * frame.stride(1) + x / 2],
            frame.plane(2)[static_cast<size_t>(y / 2) * frame.stride(2) + x / 2]};
}

TEST(ScreenRecorderWebRTCTest, X11DisplayCastDecodesOnTheFarSide)
{
    // A desktop of the test's own: a window of another test can never lie over the red one.
    test::PrivateCaptureDesktop desktop;
    const QString why = desktop.start({QStringLiteral("xlogo")});
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    resetCaptureSettings();
    captureScale = 0.5; // a 960-pixel wide cast keeps the encoder light
    GstPeerConnectionFactory::setAudioSourceDescription(QStringLiteral("audiotestsrc is-live=true wave=silence"));
    HomeManger::resetShared();

    auto source = std::make_shared<X11ScreenSource>();
    const QString title = test::uniqueTitle(QStringLiteral("lc-red"));
    test::X11TestWindow red(QStringLiteral("xlogo"),
                            {QStringLiteral("-title"), title, QStringLiteral("-geometry"), QStringLiteral("300x300+100+100"),
                             QStringLiteral("-bg"), QStringLiteral("#ff0000"), QStringLiteral("-fg"), QStringLiteral("#ff0000")},
                            title);
    const auto window = red.waitForWindow(*source);
    ASSERT_TRUE(window);
    const CaptureDisplay display = test::contentNow(*source)->displays.at(0);
    HomeManger::shared().mirrorContentType = MirrorContentType::screen;
    HomeManger::shared().currentMirrorContent = MirrorContent(display.name, display.displayID, QImage());
    // Scaled casts are half of a 1920-pixel wide picture, in the display's shape.
    const double toCast = 960.0 / display.frame.width();
    const QSize castSize(960, static_cast<int>(display.frame.height() * toCast));

    std::mutex mutex;
    PixelBuffer lastDecoded;
    test::LoopbackCall call(castSize.width(), castSize.height(), 30);
    call.pumpFrames = false;
    call.onFrame = [&](const PixelBuffer& frame, MediaTime) {
        std::lock_guard lock(mutex);
        lastDecoded = frame;
    };
    ASSERT_TRUE(call.start());
    auto recorder = ScreenRecorder::create(source);
    recorder->videoSource = call.offerer->videoSource();
    ASSERT_TRUE(recorder->videoSource);
    recorder->start();
    ASSERT_TRUE(call.waitForFrames(30, 30000)) << call.offerer->events().join(",").toStdString();
    EXPECT_TRUE(recorder->isRunning());

    {
        std::lock_guard lock(mutex);
        ASSERT_TRUE(lastDecoded.isValid());
        EXPECT_EQ(QSize(lastDecoded.width(), lastDecoded.height()), castSize);
        const QPoint centre = window->frame.center() * toCast;
        const auto yuv = yuvAt(lastDecoded, centre.x(), centre.y());
        // Video-range red is Y 81, U 90, V 240; the codec moves it a little.
        EXPECT_NEAR(yuv[0], 81, 20);
        EXPECT_NEAR(yuv[1], 90, 20);
        EXPECT_NEAR(yuv[2], 240, 20);
    }
    bool stopped = false;
    recorder->stop([&] { stopped = true; });
    ASSERT_TRUE(test::waitUntil([&] { return stopped; }));
    EXPECT_FALSE(recorder->isRunning());
    call.stop();
    HomeManger::resetShared();
    resetCaptureSettings();
}

} // namespace
} // namespace lc
