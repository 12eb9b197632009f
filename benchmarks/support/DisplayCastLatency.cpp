#include "support/DisplayCastLatency.h"

#include "app/core/CaptureSettings.h"
#include "platform/media/PixelBuffer.h"
#include "platform/capture/CaptureTypes.h"
#include "support/TestUtil.h"

#include <benchmark/benchmark.h>

#include <gst/gst.h>
#include <gst/video/video.h>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace lc::bench {
namespace {

constexpr int kBits = 16;
constexpr int kBlock = 48; // screen pixels
constexpr int kPatternFps = 30;
constexpr qint64 kNumbers = qint64(1) << kBits;

qint64 processCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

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

struct ScreenPattern::Painter {
    ~Painter() { stop(); }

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

ScreenPattern::ScreenPattern() : painter_(std::make_unique<Painter>()) {}
ScreenPattern::~ScreenPattern() = default;
bool ScreenPattern::start()
{
    return painter_->start();
}
void ScreenPattern::stop()
{
    painter_->stop();
}
int ScreenPattern::width() const
{
    return painter_->width_;
}
int ScreenPattern::height() const
{
    return painter_->height_;
}

void CaptureToDecoded::captured(qint64 number, qint64 stampNs)
{
    if (number < 0)
        return;
    std::lock_guard lock(mutex_);
    captured_.try_emplace(number, stampNs);
}

void CaptureToDecoded::decoded(qint64 number)
{
    const qint64 now = lc::captureClockNowNs();
    std::lock_guard lock(mutex_);
    ++decodedCount_;
    if (measuring_)
        ++measuredPictures_;
    if (number < 0 || !decodedNumbers_.insert(number).second || !measuring_)
        return;
    const auto found = captured_.find(number);
    if (found != captured_.end())
        samplesMs_.push_back(static_cast<double>(now - found->second) / 1e6);
}

void CaptureToDecoded::capturedFrame(const PixelBuffer& frame, qint64 stampNs, int screenWidth)
{
    captured(readNumber(frame.plane(0), frame.stride(0), 1, static_cast<double>(frame.width()) / screenWidth), stampNs);
}

void CaptureToDecoded::decodedFrame(const PixelBuffer& frame, int screenWidth)
{
    decoded(readNumber(frame.plane(0), frame.stride(0), 1, static_cast<double>(frame.width()) / screenWidth));
}

bool CaptureToDecoded::decodedAny() const
{
    std::lock_guard lock(mutex_);
    return decodedCount_ > 0;
}

void CaptureToDecoded::setMeasuring(bool measuring)
{
    std::lock_guard lock(mutex_);
    if (measuring && !measuring_)
        cpuStartNs_ = processCpuNs();
    else if (!measuring && measuring_)
        cpuNs_ = processCpuNs() - cpuStartNs_;
    measuring_ = measuring;
}

LatencyFigures CaptureToDecoded::figures() const
{
    std::lock_guard lock(mutex_);
    return latencyFigures(samplesMs_);
}

double CaptureToDecoded::cpuMsPerFrame() const
{
    std::lock_guard lock(mutex_);
    if (cpuNs_ < 0 || measuredPictures_ == 0)
        return -1;
    return static_cast<double>(cpuNs_) / 1e6 / static_cast<double>(measuredPictures_);
}

bool CaptureToDecoded::measure()
{
    return measureAfterFirstPicture([this] { return decodedAny(); }, [this](bool on) { setMeasuring(on); });
}

namespace {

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

} // namespace

std::shared_ptr<ScreenSource> seeingSource(std::shared_ptr<ScreenSource> inner,
                                           std::function<void(const CaptureSample&)> seen)
{
    return std::make_shared<SeeingSource>(std::move(inner), std::move(seen));
}

bool measurePlainDisplayCast(CaptureToDecoded& book, int screenWidth, QSize size)
{
    PlainScreenPipeline pipeline(book, screenWidth);
    return pipeline.start(size) && book.measure();
}

namespace {

// A round's latency figures and CPU per frame from `book`, none when it measured nothing.
Figures roundOf(bool measured, const CaptureToDecoded& book)
{
    Figures figures = measured ? latencyRound(book.figures()) : Figures{};
    if (!figures.empty())
        figures["CPU ms per frame"] = book.cpuMsPerFrame();
    return figures;
}

} // namespace

std::optional<OursBesidePlain> measureBesidePlain(benchmark::State& state, const char* program, const OurDisplayCast& ours,
                                                  const char* oursFailure)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no DISPLAY");
        return std::nullopt;
    }
    if (!prepareLoopbackCall(state, program))
        return std::nullopt;
    ScreenPattern pattern;
    if (!pattern.start()) {
        state.SkipWithError("cannot open the display");
        return std::nullopt;
    }
    OursBesidePlain result;
    std::optional<AlternatedFigures> measured;
    for (auto _ : state) {
        // Ours first in each round: the size our cast sends is what the reference encodes too.
        measured = alternateFigures(
            std::string(program) + ", capture time stamp to decoded picture",
            [&] {
                CaptureToDecoded book;
                const bool sent = ours(book, pattern.width(), &result.size);
                if (!sent)
                    std::fprintf(stderr, "[%s] %s\n", program, oursFailure);
                return roundOf(sent, book);
            },
            [&] {
                CaptureToDecoded book;
                const bool decoded = result.size.isValid() && measurePlainDisplayCast(book, pattern.width(), result.size);
                if (!decoded)
                    std::fprintf(stderr, "[%s] the plain pipeline decoded nothing\n", program);
                return roundOf(decoded, book);
            });
    }
    pattern.stop();
    if (!measured) {
        state.SkipWithError("no round measured both sides");
        return std::nullopt;
    }
    result.ours = latencyOfRounds(measured->ours);
    result.plain = latencyOfRounds(measured->reference);
    result.oursCpuMsPerFrame = (*measured)["CPU ms per frame"].ours;
    result.plainCpuMsPerFrame = (*measured)["CPU ms per frame"].reference;
    result.rounds = measured->rounds;
    setLatencyCounters(state, result.plain, result.ours);
    return result;
}

} // namespace lc::bench
