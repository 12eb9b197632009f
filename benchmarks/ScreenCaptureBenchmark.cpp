// X11 display capture, two figures, each beside a reference measured in the same run. Needs DISPLAY (an
// Xvfb of 1920x1080 will do).
// - Cost of capture plus conversion for one 1920x1080 frame: the X11 stream runs flat out (asked for 1000
//   frames a second) on the display, to NV12 at full size; beside it, the same work done by
//   `ffmpeg -f x11grab` on the same display.
// - Capture-to-decoded latency of a display cast through WebRTC: the screen shows a frame number as 16
//   black or white blocks (and the same blocks inverted below them, so that a half-painted number is
//   not taken), repainted 30 times a second by a window of ours. Ours: the X11 source and the screen
//   recorder feed one RTCClient, a second one on loopback decodes; the number is read from every
//   captured frame (whose capture time stamp is kept) and from every decoded picture. The reference: a
//   plain GStreamer pipeline, ximagesrc ! videoconvert ! x264enc (our engine's settings) ! rtph264pay !
//   udpsink to udpsrc ! rtph264depay ! avdec_h264 ! appsink, its capture time taken as a frame leaves
//   ximagesrc. Runs only inside the test network namespace (ICE).

#include "app/capture/ScreenRecorder.h"
#include "app/core/CaptureSettings.h"
#include "app/core/HomeManger.h"
#include "platform/capture/X11ScreenSource.h"
#include "support/BenchTable.h"
#include "support/LatencySamples.h"
#include "support/TestUtil.h"
#include "support/WebRTCTestPeers.h"
#include "support/X11TestWindows.h"

#include <QElapsedTimer>
#include <QProcess>

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

double ourMsPerFrame = -1; // measured first, reported beside ffmpeg's figure

class Counter : public lc::CaptureStreamOutput {
public:
    void streamDidOutputSample(const lc::CaptureSample&) override { ++count; }
    void streamDidOutputAudio(const lc::SampleBuffer&) override {}
    void streamDidStopWithError(const lc::CaptureError&) override {}
    std::atomic<int> count{0};
};

void BM_X11CaptureAndConvert1080p(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    lc::X11ScreenSource source;
    const auto content = lc::test::contentNow(source);
    if (!content || content->displays.empty()) {
        state.SkipWithError("no display listed");
        return;
    }
    lc::StreamConfiguration configuration;
    configuration.pixelFormat = lc::PixelFormat::NV12;
    configuration.minimumFrameIntervalRate = 1000;
    double msPerFrame = 0;
    for (auto _ : state) {
        auto stream = source.makeStream(lc::ContentFilter::forDisplay(content->displays[0], {}, {}), configuration);
        auto counter = std::make_shared<Counter>();
        stream->addStreamOutput(counter, lc::CaptureOutputType::screen);
        stream->startCapture();
        lc::test::waitUntil([&] { return counter->count >= 5; }, 10000); // warm up
        const int start = counter->count;
        QElapsedTimer timer;
        timer.start();
        lc::test::waitUntil([&] { return counter->count - start >= 300; }, 60000);
        const double elapsedMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        msPerFrame = elapsedMs / std::max(1, counter->count - start);
        bool stopped = false;
        stream->stopCapture([&](std::optional<lc::CaptureError>) { stopped = true; });
        lc::test::waitUntil([&] { return stopped; });
    }
    state.counters["captureConvertMsPerFrame"] = msPerFrame;
    ourMsPerFrame = msPerFrame;
}
BENCHMARK(BM_X11CaptureAndConvert1080p)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FfmpegX11Grab1080p(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    constexpr int kFrames = 300;
    double msPerFrame = 0;
    for (auto _ : state) {
        QProcess ffmpeg;
        QElapsedTimer timer;
        timer.start();
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("x11grab"),
                      QStringLiteral("-framerate"), QStringLiteral("1000"), QStringLiteral("-video_size"),
                      QStringLiteral("1920x1080"), QStringLiteral("-i"), qEnvironmentVariable("DISPLAY"),
                      QStringLiteral("-frames:v"), QString::number(kFrames), QStringLiteral("-pix_fmt"),
                      QStringLiteral("nv12"), QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
        if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
            state.SkipWithError("ffmpeg x11grab failed");
            return;
        }
        msPerFrame = static_cast<double>(timer.nsecsElapsed()) / 1e6 / kFrames;
    }
    state.counters["captureConvertMsPerFrame"] = msPerFrame;
    lc::bench::reportRow("x11CaptureConvertMsPerFrame1080p", ourMsPerFrame, msPerFrame,
                         "ffmpeg -f x11grab, process start included");
}
BENCHMARK(BM_FfmpegX11Grab1080p)->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr int kBits = 16;
constexpr int kBlock = 48; // screen pixels
constexpr int kPatternFps = 30;
constexpr qint64 kNumbers = qint64(1) << kBits;
constexpr double kLatencyMedianRatioGoal = 1.5;

// The frame number in a picture whose pixels are `scale` times the screen's: `plane` is 8 bits a
// sample, `step` bytes from one pixel to the next. -1 when a block and its inverse disagree.
qint64 readNumber(const uint8_t* plane, int stride, int step, double scale)
{
    qint64 number = 0;
    const auto at = [&](int x, int y) {
        return plane[static_cast<size_t>(y * scale) * stride + static_cast<size_t>(x * scale) * step] > 128;
    };
    for (int bit = 0; bit < kBits; ++bit) {
        const int x = bit * kBlock + kBlock / 2;
        const bool set = at(x, kBlock / 2);
        if (set == at(x, kBlock + kBlock / 2))
            return -1;
        if (set)
            number |= qint64(1) << bit;
    }
    return number;
}

// A window of ours over the whole screen that shows the next frame number 30 times a second, from its
// own thread and X connection. The number goes on screen in one copy, so a grab sees all of it or none.
class ScreenPattern {
public:
    ~ScreenPattern() { stop(); }

    bool start()
    {
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            return false;
        const int screen = DefaultScreen(display_);
        width_ = DisplayWidth(display_, screen);
        height_ = DisplayHeight(display_, screen);
        black_ = BlackPixel(display_, screen);
        white_ = WhitePixel(display_, screen);
        XSetWindowAttributes attributes {};
        attributes.override_redirect = True;
        attributes.background_pixel = black_;
        window_ = XCreateWindow(display_, RootWindow(display_, screen), 0, 0, static_cast<unsigned>(width_),
                                static_cast<unsigned>(height_), 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel, &attributes);
        numberPixmap_ = XCreatePixmap(display_, window_, kBits * kBlock, 2 * kBlock,
                                      static_cast<unsigned>(DefaultDepth(display_, screen)));
        gc_ = XCreateGC(display_, window_, 0, nullptr);
        XMapRaised(display_, window_);
        XSync(display_, False);
        thread_ = std::thread([this] { run(); });
        return true;
    }

    void stop()
    {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
        if (!display_)
            return;
        XFreeGC(display_, gc_);
        XFreePixmap(display_, numberPixmap_);
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
        display_ = nullptr;
    }

    int width() const { return width_; }

private:
    void run()
    {
        auto next = std::chrono::steady_clock::now();
        for (qint64 frame = 1; running_; ++frame) {
            paint(frame);
            next += std::chrono::nanoseconds(1'000'000'000 / kPatternFps);
            std::this_thread::sleep_until(next);
        }
    }

    void paint(qint64 frame)
    {
        const qint64 number = frame % kNumbers;
        for (int bit = 0; bit < kBits; ++bit) {
            const bool set = (number >> bit) & 1;
            XSetForeground(display_, gc_, set ? white_ : black_);
            XFillRectangle(display_, numberPixmap_, gc_, bit * kBlock, 0, kBlock, kBlock);
            XSetForeground(display_, gc_, set ? black_ : white_);
            XFillRectangle(display_, numberPixmap_, gc_, bit * kBlock, kBlock, kBlock, kBlock);
        }
        XCopyArea(display_, numberPixmap_, window_, gc_, 0, 0, kBits * kBlock, 2 * kBlock, 0, 0);
        // A bar that moves below the number, so that the encoder has some work.
        constexpr int kBar = 64;
        const int top = 3 * kBlock;
        XSetForeground(display_, gc_, black_);
        XFillRectangle(display_, window_, gc_, barX_, top, kBar, static_cast<unsigned>(height_ - top));
        barX_ = static_cast<int>(frame * 16 % (width_ - kBar));
        XSetForeground(display_, gc_, white_);
        XFillRectangle(display_, window_, gc_, barX_, top, kBar, static_cast<unsigned>(height_ - top));
        XSync(display_, False);
    }

    Display* display_ = nullptr;
    Window window_ = 0;
    Pixmap numberPixmap_ = 0;
    GC gc_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int barX_ = 0;
    unsigned long black_ = 0;
    unsigned long white_ = 0;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

// The capture time stamp of the first captured frame that showed each number, and the time from it to
// the first decoded picture of that number, for the pictures decoded while measuring.
class CaptureToDecoded {
public:
    void captured(qint64 number, qint64 stampNs)
    {
        if (number < 0)
            return;
        std::lock_guard lock(mutex_);
        captured_.try_emplace(number, stampNs);
    }
    void decoded(qint64 number)
    {
        const qint64 now = lc::captureClockNowNs();
        std::lock_guard lock(mutex_);
        ++decodedCount_;
        if (number < 0 || !decodedNumbers_.insert(number).second || !measuring_)
            return;
        const auto found = captured_.find(number);
        if (found != captured_.end())
            samplesMs_.push_back(static_cast<double>(now - found->second) / 1e6);
    }
    bool decodedAny() const
    {
        std::lock_guard lock(mutex_);
        return decodedCount_ > 0;
    }
    void setMeasuring(bool measuring)
    {
        std::lock_guard lock(mutex_);
        measuring_ = measuring;
    }
    lc::bench::LatencyFigures figures() const
    {
        std::lock_guard lock(mutex_);
        return lc::bench::latencyFigures(samplesMs_);
    }
    bool measure()
    {
        return lc::bench::measureAfterFirstPicture([this] { return decodedAny(); },
                                                   [this](bool on) { setMeasuring(on); });
    }

private:
    mutable std::mutex mutex_;
    std::map<qint64, qint64> captured_;
    std::set<qint64> decodedNumbers_;
    std::vector<double> samplesMs_;
    qint64 decodedCount_ = 0;
    bool measuring_ = false;
};

// Passes a stream's frames on unchanged after showing them to `seen` (on the stream's thread).
class SeeingOutput : public lc::CaptureStreamOutput {
public:
    SeeingOutput(std::weak_ptr<lc::CaptureStreamOutput> inner, std::function<void(const lc::CaptureSample&)> seen)
        : inner_(std::move(inner)), seen_(std::move(seen))
    {
    }
    void streamDidOutputSample(const lc::CaptureSample& sample) override
    {
        if (sample.hasImageBuffer())
            seen_(sample);
        if (auto inner = inner_.lock())
            inner->streamDidOutputSample(sample);
    }
    void streamDidOutputAudio(const lc::SampleBuffer& audio) override
    {
        if (auto inner = inner_.lock())
            inner->streamDidOutputAudio(audio);
    }
    void streamDidStopWithError(const lc::CaptureError& error) override
    {
        if (auto inner = inner_.lock())
            inner->streamDidStopWithError(error);
    }

private:
    std::weak_ptr<lc::CaptureStreamOutput> inner_;
    std::function<void(const lc::CaptureSample&)> seen_;
};

class SeeingStream : public lc::CaptureStream {
public:
    SeeingStream(std::shared_ptr<lc::CaptureStream> inner, std::function<void(const lc::CaptureSample&)> seen)
        : inner_(std::move(inner)), seen_(std::move(seen))
    {
    }
    std::optional<lc::CaptureError> addStreamOutput(const std::shared_ptr<lc::CaptureStreamOutput>& output,
                                                    lc::CaptureOutputType type) override
    {
        if (type != lc::CaptureOutputType::screen)
            return inner_->addStreamOutput(output, type);
        screenOutput_ = std::make_shared<SeeingOutput>(output, seen_); // the inner stream keeps it weakly
        return inner_->addStreamOutput(screenOutput_, type);
    }
    void startCapture() override { inner_->startCapture(); }
    void stopCapture(Completion completion) override { inner_->stopCapture(std::move(completion)); }
    void updateConfiguration(const lc::StreamConfiguration& configuration, Completion completion) override
    {
        inner_->updateConfiguration(configuration, std::move(completion));
    }
    void updateContentFilter(const lc::ContentFilter& filter, Completion completion) override
    {
        inner_->updateContentFilter(filter, std::move(completion));
    }

private:
    std::shared_ptr<lc::CaptureStream> inner_;
    std::function<void(const lc::CaptureSample&)> seen_;
    std::shared_ptr<SeeingOutput> screenOutput_;
};

// The X11 source, with every captured frame shown to `seen` before the recorder gets it.
class SeeingSource : public lc::ScreenSource {
public:
    SeeingSource(std::shared_ptr<lc::ScreenSource> inner, std::function<void(const lc::CaptureSample&)> seen)
        : inner_(std::move(inner)), seen_(std::move(seen))
    {
    }
    QString backendName() const override { return inner_->backendName(); }
    void getShareableContent(bool excludingDesktopWindows, bool onScreenWindowsOnly,
                             ContentCompletion completion) override
    {
        inner_->getShareableContent(excludingDesktopWindows, onScreenWindowsOnly, std::move(completion));
    }
    std::shared_ptr<lc::CaptureStream> makeStream(const lc::ContentFilter& filter,
                                                  const lc::StreamConfiguration& configuration) override
    {
        return std::make_shared<SeeingStream>(inner_->makeStream(filter, configuration), seen_);
    }
    QString ownBundleIdentifier() const override { return inner_->ownBundleIdentifier(); }

private:
    std::shared_ptr<lc::ScreenSource> inner_;
    std::function<void(const lc::CaptureSample&)> seen_;
};

// The reference: ximagesrc to avdec_h264 over loopback RTP, with our engine's encoder settings.
class PlainScreenPipeline {
public:
    PlainScreenPipeline(CaptureToDecoded& book, int screenWidth)
        : book_(book),
          screenWidth_(screenWidth),
          receiver_([this](const uint8_t* luma, int stride, int width) {
              book_.decoded(readNumber(luma, stride, 1, static_cast<double>(width) / screenWidth_));
          })
    {
    }
    ~PlainScreenPipeline() { stop(); }

    bool start(QSize size)
    {
        const int port = receiver_.start();
        if (!port)
            return false;
        const QString sender =
            QStringLiteral("ximagesrc name=grab display-name=%1 use-damage=false show-pointer=false ! "
                           "video/x-raw,framerate=%2/1 ! videoconvert ! videoscale ! "
                           "video/x-raw,format=I420,width=%3,height=%4 ! x264enc tune=zerolatency "
                           "speed-preset=ultrafast key-int-max=%5 bitrate=%6 ! "
                           "video/x-h264,profile=constrained-baseline,stream-format=byte-stream ! rtph264pay "
                           "config-interval=-1 aggregate-mode=zero-latency pt=96 ! udpsink host=127.0.0.1 port=%7 "
                           "sync=false async=false")
                .arg(qEnvironmentVariable("DISPLAY"))
                .arg(lc::kDefaultCaptureFPS)
                .arg(size.width())
                .arg(size.height())
                .arg(lc::kDefaultCaptureFPS * 2)
                .arg(lc::kDefaultMaximumBitrate / 1000)
                .arg(port);
        sender_ = gst_parse_launch(sender.toUtf8().constData(), nullptr);
        if (!sender_)
            return false;
        GstElement* grab = gst_bin_get_by_name(GST_BIN(sender_), "grab");
        GstPad* grabbed = gst_element_get_static_pad(grab, "src");
        gst_pad_add_probe(grabbed, GST_PAD_PROBE_TYPE_BUFFER, &PlainScreenPipeline::onGrabbed, this, nullptr);
        gst_object_unref(grabbed);
        gst_object_unref(grab);
        return gst_element_set_state(sender_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    }

    void stop()
    {
        lc::bench::endPipeline(sender_);
        receiver_.stop();
    }

private:
    static GstPadProbeReturn onGrabbed(GstPad* pad, GstPadProbeInfo* info, gpointer data)
    {
        const qint64 stamp = lc::captureClockNowNs();
        auto* self = static_cast<PlainScreenPipeline*>(data);
        GstCaps* caps = gst_pad_get_current_caps(pad);
        GstVideoInfo video;
        GstVideoFrame frame;
        if (caps && gst_video_info_from_caps(&video, caps) &&
            gst_video_frame_map(&frame, &video, GST_PAD_PROBE_INFO_BUFFER(info), GST_MAP_READ)) {
            // BGRx or RGBx: the green byte is the second either way.
            const auto* pixels = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)) + 1;
            self->book_.captured(readNumber(pixels, GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), 4,
                                            static_cast<double>(GST_VIDEO_FRAME_WIDTH(&frame)) / self->screenWidth_),
                                 stamp);
            gst_video_frame_unmap(&frame);
        }
        if (caps)
            gst_caps_unref(caps);
        return GST_PAD_PROBE_OK;
    }

    CaptureToDecoded& book_;
    int screenWidth_;
    lc::bench::PlainH264Receiver receiver_;
    GstElement* sender_ = nullptr;
};

bool measurePlainDisplayCast(CaptureToDecoded& book, int screenWidth, QSize size)
{
    PlainScreenPipeline pipeline(book, screenWidth);
    return pipeline.start(size) && book.measure();
}

// Ours: the real X11 source and screen recorder into one RTCClient, decoded by a second one.
bool measureOurDisplayCast(CaptureToDecoded& book, int screenWidth, QSize* size)
{
    auto x11 = std::make_shared<lc::X11ScreenSource>();
    const auto content = lc::test::contentNow(*x11);
    if (!content || content->displays.empty())
        return false;
    const lc::CaptureDisplay display = content->displays[0];
    auto source = std::make_shared<SeeingSource>(x11, [&book, screenWidth](const lc::CaptureSample& sample) {
        const lc::PixelBuffer& frame = sample.imageBuffer;
        book.captured(readNumber(frame.plane(0), frame.stride(0), 1, static_cast<double>(frame.width()) / screenWidth),
                      sample.presentationTimeNs);
    });
    // The display's own size, as a cast at the default scale sends it.
    lc::resetCaptureSettings();
    lc::HomeManger::resetShared();
    lc::HomeManger::shared().mirrorContentType = lc::MirrorContentType::screen;
    lc::HomeManger::shared().currentMirrorContent = lc::MirrorContent(display.name, display.displayID, QImage());

    std::mutex mutex;
    lc::test::LoopbackCall call(display.frame.width(), display.frame.height(), lc::kDefaultCaptureFPS);
    call.pumpFrames = false;
    call.onFrame = [&](const lc::PixelBuffer& frame, lc::MediaTime) {
        {
            std::lock_guard lock(mutex);
            *size = QSize(frame.width(), frame.height());
        }
        book.decoded(readNumber(frame.plane(0), frame.stride(0), 1, static_cast<double>(frame.width()) / screenWidth));
    };
    if (!call.start())
        return false;
    auto recorder = lc::ScreenRecorder::create(source);
    recorder->videoSource = call.offerer->videoSource();
    recorder->start();
    const bool measured = book.measure();
    bool stopped = false;
    recorder->stop([&] { stopped = true; });
    lc::test::waitUntil([&] { return stopped; });
    call.stop();
    lc::HomeManger::resetShared();
    lc::resetCaptureSettings();
    return measured;
}

void BM_DisplayCastCaptureToDecodedLatency(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    if (!lc::bench::prepareLoopbackCall(state, "ScreenCaptureBenchmark"))
        return;
    ScreenPattern pattern;
    if (!pattern.start()) {
        state.SkipWithError("cannot open the display");
        return;
    }
    lc::bench::LatencyFigures plain;
    lc::bench::LatencyFigures ours;
    QSize size;
    for (auto _ : state) {
        // Ours first: the recorder's frame size is what the reference encodes too.
        CaptureToDecoded ourBook;
        if (!measureOurDisplayCast(ourBook, pattern.width(), &size)) {
            state.SkipWithError("no frames decoded through the two clients");
            return;
        }
        CaptureToDecoded plainBook;
        if (!measurePlainDisplayCast(plainBook, pattern.width(), size)) {
            state.SkipWithError("the plain pipeline decoded nothing");
            return;
        }
        ours = ourBook.figures();
        plain = plainBook.figures();
    }
    pattern.stop();
    if (!plain.frames || !ours.frames) {
        state.SkipWithError("no frames measured");
        return;
    }
    const double medianRatio = ours.medianMs / plain.medianMs;
    const double p95Ratio = ours.p95Ms / plain.p95Ms;
    lc::bench::setLatencyCounters(state, plain, ours);

    std::printf("\ndisplay cast, capture time stamp to decoded picture, %dx%d at %d fps   median ms   p95 ms   frames\n",
                size.width(), size.height(), lc::kDefaultCaptureFPS);
    std::printf("plain: ximagesrc ! x264enc ! RTP over loopback UDP ! avdec_h264        %9.2f %8.2f %8zu\n",
                plain.medianMs, plain.p95Ms, plain.frames);
    std::printf("ours: X11 source, screen recorder, two RTCClients over webrtcbin        %9.2f %8.2f %8zu\n",
                ours.medianMs, ours.p95Ms, ours.frames);
    std::printf("ratio ours / plain                                                      %9.2f %8.2f\n\n",
                medianRatio, p95Ratio);
    const std::string reference = "ximagesrc ! x264enc ! RTP/UDP ! avdec_h264 on loopback";
    lc::bench::reportRow("displayCastCaptureToDecodedMsMedian", ours.medianMs, plain.medianMs, reference,
                         lc::bench::Goal::ratioAtMost(kLatencyMedianRatioGoal));
    lc::bench::reportRow("displayCastCaptureToDecodedMsP95", ours.p95Ms, plain.p95Ms, reference);
}
BENCHMARK(BM_DisplayCastCaptureToDecodedLatency)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
