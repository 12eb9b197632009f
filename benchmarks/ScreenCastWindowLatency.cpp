// Capture-to-decoded latency and CPU per frame of a 1080p30 display cast through the screen-cast window
// itself: the window asks a board on loopback (the real control channel), the board approves and its
// peer (a second client of the engine) answers the call and decodes; the window's own recorder captures
// the X11 display, which shows a frame number (support/DisplayCastLatency.h). Beside it, in the same
// run, the plain GStreamer pipeline from ximagesrc to avdec_h264. CPU per frame is the whole process's
// CPU time (sender and receiver both live in it, for ours and for the reference) per decoded picture.
// Needs DISPLAY at 1920x1080 (scripts/bench's Xvfb) and the test network namespace (ICE). With
// LC_BENCH_LOG=1 LC_CAST_LATENCY_TRACE=1 the log shows where our side's time goes, stage by stage
// (the probes cost a little: leave them off for the figures).

#include "app/capture/RTCClient.h"
#include "app/capture/PixelBufferRenderer.h"
#include "app/capture/ScreenRecorder.h"
#include "app/capture/WebRTCSettings.h"
#include "app/casting/ScreenCaptureKitViewController.h"
#include "app/channel/IncomingServices.h"
#include "app/channel/SocketManager.h"
#include "app/core/CaptureSettings.h"
#include "app/core/HomeManger.h"
#include "platform/audio/AudioDeviceList.h"
#include "platform/capture/X11ScreenSource.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "support/BenchTable.h"
#include "support/DisplayCastLatency.h"
#include "support/FakeBoard.h"
#include "support/LatencySamples.h"
#include "support/TestUtil.h"
#include "support/WebRTCTestPeers.h"
#include "support/X11TestWindows.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QPointer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <mutex>

namespace {

using lc::bench::CaptureToDecoded;

constexpr double kLatencyMedianRatioGoal = 1.0;

// The board: approves the cast, is ready for the call, and answers it with a peer that decodes.
class ApprovingBoard {
public:
    ApprovingBoard(CaptureToDecoded& book, int screenWidth) : book_(book), screenWidth_(screenWidth)
    {
        board.script().onLine = [this](const QString& line) { onLine(line); };
        peer_ = lc::RTCClient::create({}, true, false);
        peer_->setDelegate(reports_);
        reports_->onAnswer = [this](const QString& sdp) {
            lc::MainQueue::async([this, sdp] { board.sendJson({{"type", "answer"}, {"sdp", sdp}}); });
        };
        reports_->onCandidate = [this](const lc::IceCandidate& candidate) {
            lc::MainQueue::async([this, candidate] {
                board.sendJson({{"type", "candidate"}, {"candidate", candidate.sdp}, {"id", candidate.sdpMid},
                                {"label", candidate.sdpMLineIndex}});
            });
        };
        renderer_->onFrameReceived = [this](const lc::PixelBuffer& frame, lc::MediaTime) {
            {
                std::lock_guard lock(mutex_);
                size_ = QSize(frame.width(), frame.height());
            }
            book_.decodedFrame(frame, screenWidth_);
        };
        reports_->onRemoteTrack = [renderer = renderer_](const std::shared_ptr<lc::VideoTrack>& track) {
            track->addRenderer(renderer);
        };
        peer_->startConnection();
    }
    ~ApprovingBoard() { peer_->disconnect(); }

    QSize size() const
    {
        std::lock_guard lock(mutex_);
        return size_;
    }

    lc::test::FakeBoard board{QHostAddress::LocalHost};

private:
    void onLine(const QString& line)
    {
        const QJsonObject message = QJsonDocument::fromJson(line.toUtf8()).object();
        const QString type = message.value("type").toString();
        if (type == QLatin1String("castRequest") && message.value("cmd").toString() == QLatin1String("request"))
            board.sendJson({{"type", "castRequest"}, {"cmd", "response"}, {"action", "approve"}});
        else if (type == QLatin1String("startCall"))
            board.sendJson({{"type", "ready"}});
        else if (type == QLatin1String("offer"))
            peer_->receiveOffer(message.value("sdp").toString());
        else if (type == QLatin1String("candidate"))
            peer_->receiveCandidate(lc::IceCandidate{message.value("candidate").toString(), message.value("label").toInt(),
                                                     message.value("id").toString()});
    }

    CaptureToDecoded& book_;
    int screenWidth_;
    std::shared_ptr<lc::RTCClient> peer_;
    std::shared_ptr<lc::test::RecordingDelegate> reports_ = std::make_shared<lc::test::RecordingDelegate>();
    std::shared_ptr<lc::PixelBufferRenderer> renderer_ = std::make_shared<lc::PixelBufferRenderer>();
    mutable std::mutex mutex_;
    QSize size_;
};

// Ours: the screen-cast window, from its cast request to the stop, on the display's first monitor.
bool measureThroughTheWindow(CaptureToDecoded& book, int screenWidth, QSize* size)
{
    auto x11 = std::make_shared<lc::X11ScreenSource>();
    const auto content = lc::test::contentNow(*x11);
    if (!content || content->displays.empty())
        return false;
    const lc::CaptureDisplay display = content->displays[0];
    lc::ScreenRecorder::setSessionSource(lc::bench::seeingSource(x11, [&book, screenWidth](const lc::CaptureSample& sample) {
        book.capturedFrame(sample.imageBuffer, sample.presentationTimeNs, screenWidth);
    }));
    // The user's sound devices as the window finds them; it switches to its own speakers and back.
    lc::FakeAudioDeviceList audio;
    audio.add(QStringLiteral("desk_output"), QStringLiteral("Desk Speakers"), lc::AudioDirection::output);
    audio.add(QStringLiteral("lumacaster2_speakers"), QStringLiteral("Lumacaster 2 Speakers"), lc::AudioDirection::output);
    audio.defaultOutput = QStringLiteral("desk_output");
    lc::AudioDeviceList::setShared(&audio);
    lc::UserDefaults::resetShared(true);
    lc::HomeManger::resetShared();
    lc::HomeManger& home = lc::HomeManger::shared();
    home.storage().set(QString::fromLatin1(lc::kStunServerHostKey), QString());
    home.mirrorContentType = lc::MirrorContentType::screen;
    home.currentMirrorContent = lc::MirrorContent(display.name, display.displayID, QImage(display.frame.size(), QImage::Format_RGB32));
    home.activeFeature = lc::FeatureCategory::screen;

    bool measured = false;
    {
        ApprovingBoard board(book, screenWidth);
        lc::SocketManager& socket = lc::SocketManager::shared();
        if (board.board.listen()) {
            socket.setApplicationServices(lc::IncomingServices::applicationDefaults());
            socket.advance(lc::ConnectionEvent::attemptWanted);
            socket.connectTo(QStringLiteral("127.0.0.1"), board.board.port(), QStringLiteral("Board Sim"));
            if (lc::test::waitUntil([&] { return socket.isSocketConnected(); }, 10000) && board.board.waitForClient()) {
                auto* top = new QMainWindow;
                top->setAttribute(Qt::WA_DeleteOnClose);
                top->setCentralWidget(new lc::ScreenCaptureKitViewController);
                top->show();
                QPointer<QMainWindow> window(top);
                measured = book.measure();
                *size = board.size();
                delete window.data();
                lc::test::pump(500);
            }
            socket.disconnect();
            board.board.waitForNoClient();
        }
    }
    lc::ScreenRecorder::setSessionSource(nullptr);
    lc::AudioDeviceList::setShared(nullptr);
    lc::HomeManger::resetShared();
    lc::resetCaptureSettings();
    return measured;
}

void BM_ScreenCastWindowCaptureToDecoded1080p30(benchmark::State& state)
{
    const auto run = lc::bench::measureBesidePlain(state, "ScreenCastWindowLatency", &measureThroughTheWindow,
                                                   "the window's cast decoded nothing at the board's peer");
    if (!run)
        return;
    const auto& [ours, plain, ourCpu, plainCpu, size, rounds] = *run;
    state.counters["oursCpuMsPerFrame"] = ourCpu;
    state.counters["plainCpuMsPerFrame"] = plainCpu;

    std::printf("\nscreen-cast window, capture time stamp to decoded at the board's peer, %dx%d at %d fps\n",
                size.width(), size.height(), lc::kDefaultCaptureFPS);
    std::printf("                                                                   median ms   p95 ms   frames  CPU ms/frame\n");
    std::printf("plain: ximagesrc ! x264enc ! RTP over loopback UDP ! avdec_h264     %9.2f %8.2f %8zu %13.2f\n",
                plain.medianMs, plain.p95Ms, plain.frames, plainCpu);
    std::printf("ours: the window's request, recorder and call, board peer decodes  %9.2f %8.2f %8zu %13.2f\n",
                ours.medianMs, ours.p95Ms, ours.frames, ourCpu);
    std::printf("ratio ours / plain                                                  %9.2f %8.2f %8s %13.2f\n\n",
                ours.medianMs / plain.medianMs, ours.p95Ms / plain.p95Ms, "", ourCpu / plainCpu);
    const std::string reference = "ximagesrc ! x264enc ! RTP/UDP ! avdec_h264 on loopback";
    lc::bench::reportRow("castWindowCaptureToDecodedMsMedian1080p30", {ours.medianMs, plain.medianMs, rounds}, reference,
                         lc::bench::Goal::ratioAtMost(kLatencyMedianRatioGoal));
    lc::bench::reportRow("castWindowCaptureToDecodedMsP95_1080p30", {ours.p95Ms, plain.p95Ms, rounds}, reference);
    lc::bench::reportRow("castWindowCpuMsPerFrame1080p30", {ourCpu, plainCpu, rounds}, reference + " (same process)");
}
BENCHMARK(BM_ScreenCastWindowCaptureToDecoded1080p30)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
