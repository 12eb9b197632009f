// The raw TCP casting path, screen to socket: a 1920x1080 display captured by the X11 source, encoded to
// H.264 by the cast's encoder and written, length-framed, to a TCP socket on loopback whose far end
// reads and discards. Frames a second and CPU milliseconds (user plus system, this process) per frame,
// flat out. The reference, measured in the same run: `ffmpeg -f x11grab ... -c:v libx264` with the
// encoder's settings (veryfast, zerolatency, Baseline, the same bit rate and key-frame distance), into
// a null output; its figures come from its own -benchmark line. The two take turns, five rounds; each
// figure is the median of its rounds. Needs DISPLAY (an Xvfb of 1920x1080).

#include "app/capture/H264Encoder.h"
#include "app/capture/ScreenCaptureSession.h"
#include "app/channel/SocketManager.h"
#include "app/core/CaptureSettings.h"
#include "platform/capture/X11ScreenSource.h"
#include "platform/network/MediaStreamSocket.h"
#include "support/BenchTable.h"
#include "support/TestUtil.h"
#include "support/X11TestWindows.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>

namespace {

constexpr int kFrames = 300;

double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// A loopback listener that takes one connection and reads it to the end.
class Drain {
public:
    bool start()
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener_, 1) != 0
            || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return false;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            const int peer = accept(listener_, nullptr, nullptr);
            char buffer[65536];
            ssize_t got = 0;
            while (peer >= 0 && (got = read(peer, buffer, sizeof(buffer))) > 0)
                bytes += got;
            if (peer >= 0)
                close(peer);
        });
        return true;
    }
    ~Drain()
    {
        if (listener_ >= 0)
            shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            close(listener_);
    }
    quint16 port() const { return port_; }
    std::atomic<qint64> bytes{0};

private:
    int listener_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
};

// One round of ours: 300 frames of the display through the capture session and encoder onto the socket.
lc::bench::Figures ourRound(const std::shared_ptr<lc::X11ScreenSource>& source, const QString& display,
                            const std::shared_ptr<lc::MediaStreamSocket>& socket)
{
    std::atomic<int> frames{0};
    auto encoder = lc::H264Encoder::setUp(1920, 1080, [socket](const QByteArray& unit) {
        socket->write(lc::SocketManager::videoPacket(unit));
    });
    encoder->waitForQueue();
    // A frame's units are on the socket when encode() returns.
    auto session = lc::ScreenCaptureSession::create(source, [encoder, &frames](const lc::CaptureSample& sample) {
        encoder->encode(sample.imageBuffer);
        ++frames;
    });
    session->start({false, display}, [](const lc::CaptureDisplay&) {
        lc::StreamConfiguration configuration;
        configuration.pixelFormat = lc::PixelFormat::NV12;
        configuration.width = 1920;
        configuration.height = 1080;
        configuration.minimumFrameIntervalRate = 1000;
        return configuration;
    });
    lc::bench::Figures figures;
    if (lc::test::waitUntil([&] { return frames >= 10; }, 20000)) { // warm up
        const int start = frames;
        const double cpuStart = cpuMs();
        QElapsedTimer timer;
        timer.start();
        if (lc::test::waitUntil([&] { return frames - start >= kFrames; }, 120000)) {
            const double elapsedS = static_cast<double>(timer.nsecsElapsed()) / 1e9;
            const int done = frames - start;
            figures = {{"frames per second", done / elapsedS}, {"CPU ms per frame", (cpuMs() - cpuStart) / done}};
        }
    }
    session->stop();
    encoder->invalidate();
    return figures;
}

// One round of the reference: ffmpeg grabbing and encoding 300 frames, timed by its own -benchmark.
lc::bench::Figures ffmpegRound()
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-hide_banner", "-nostdin", "-benchmark", "-f", "x11grab", "-framerate", "1000", "-video_size",
                  "1920x1080", "-i", qEnvironmentVariable("DISPLAY"), "-frames:v", QString::number(kFrames), "-c:v",
                  "libx264", "-preset", "veryfast", "-tune", "zerolatency", "-profile:v", "baseline", "-pix_fmt",
                  "yuv420p", "-b:v", QString::number(lc::kDefaultMinimumBitrate), "-g", "120", "-f", "h264", "-y",
                  "/dev/null"});
    if (!ffmpeg.waitForFinished(180000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg x11grab libx264 failed\n");
        return {};
    }
    static const QRegularExpression figures(QStringLiteral("bench: utime=([0-9.]+)s stime=([0-9.]+)s rtime=([0-9.]+)s"));
    const QRegularExpressionMatch match = figures.match(QString::fromUtf8(ffmpeg.readAllStandardError()));
    if (!match.hasMatch()) {
        std::fprintf(stderr, "ffmpeg printed no -benchmark figures\n");
        return {};
    }
    return {{"frames per second", kFrames / match.captured(3).toDouble()},
            {"CPU ms per frame", (match.captured(1).toDouble() + match.captured(2).toDouble()) * 1000.0 / kFrames}};
}

void BM_TcpCastCaptureToSocket1080p(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    auto source = std::make_shared<lc::X11ScreenSource>();
    const auto content = lc::test::contentNow(*source);
    if (!content || content->displays.empty()) {
        state.SkipWithError("no display listed");
        return;
    }
    Drain drain;
    if (!drain.start()) {
        state.SkipWithError("no loopback listener");
        return;
    }
    auto socket = std::make_shared<lc::MediaStreamSocket>();
    socket->connect(QStringLiteral("127.0.0.1"), drain.port(), std::chrono::seconds(5), [](const QString&) {});
    if (socket->waitForOutcome() != lc::MediaStreamSocket::State::connected) {
        state.SkipWithError("no connection");
        return;
    }
    const QString display = content->displays.front().name;
    std::optional<lc::bench::AlternatedFigures> measured;
    for (auto _ : state)
        measured = lc::bench::alternateFigures("1080p screen to H.264 on a socket, flat out",
                                               [&] { return ourRound(source, display, socket); }, &ffmpegRound);
    socket->close();
    if (!measured) {
        state.SkipWithError("no round measured both sides");
        return;
    }
    state.counters["framesPerSecond"] = (*measured)["frames per second"].ours;
    state.counters["cpuMsPerFrame"] = (*measured)["CPU ms per frame"].ours;
    const std::string reference = "ffmpeg -f x11grab -c:v libx264 (same settings)";
    lc::bench::reportRow("tcpCastFramesPerSecond1080p", (*measured)["frames per second"], reference,
                         lc::bench::Goal::ratioAtLeast(0.5));
    lc::bench::reportRow("tcpCastCpuMsPerFrame1080p", (*measured)["CPU ms per frame"], reference,
                         lc::bench::Goal::ratioAtMost(2.0));
}
BENCHMARK(BM_TcpCastCaptureToSocket1080p)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
