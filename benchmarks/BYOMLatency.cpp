// The board's camera and microphone through this computer, end to end, in one private PipeWire:
// - a picture the board sends on its camera WebSocket until a meeting program reading "Lumacaster 2 Camera"
//   sees it (the application's camera path, the virtual camera client and the camera extension), beside
//   a plain GStreamer pipeline doing the same hop (appsrc ! avdec_h264 ! appsink into a plain libpipewire
//   camera node, read the same way);
// - a tone the board starts on its microphone WebSocket until a recording of "Lumacaster 2 Microphone"
//   hears it (the application's audio path and the audio host), beside a plain GStreamer pipeline
//   (appsrc ! avdec_aac ! pulsesink into the same speakers) recorded the same way.
// The board's messages come from a WebSocket peer on loopback; each onset alternates between two colours
// (two sounds: silence and tone), so that the reader sees exactly when the change arrived.
// Run: build/benchmarks/bench_BYOMLatency

#include "support/Rounds.h"
#include "support/BenchTable.h"
#include "support/LatencySamples.h"
#include "support/PlainCameraProducer.h"

#include "FakeMediaServer.h"
#include "MediaTestUtil.h"
#include "PrivatePipeWire.h"
#include "SpawnedProgram.h"

#include "app/byom/BYOMAudioManager.h"
#include "app/byom/BYOMCameraManager.h"
#include "app/byom/VexaCamera.h"
#include "app/channel/SocketManager.h"
#include "app/core/HomeManger.h"
#include "platform/audio/PulseAudioRecorder.h"
#include "platform/cmio/SocketCameraSystem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kOnsets = 10; // each round
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kGreenOn = 160; // the centre's green above this: the bright picture
constexpr double kToneLevel = 0.05;
constexpr int kPictureIntervalMs = 33; // the board's camera sends 30 pictures a second

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void pumpFor(int ms)
{
    waitFor([] { return false; }, ms);
}

// True once every `intervalMs`: the board's pace while a wait polls far more often.
class Paced {
public:
    explicit Paced(int intervalMs) : interval_(std::chrono::milliseconds(intervalMs)) {}
    bool due()
    {
        const Clock::time_point now = Clock::now();
        if (now < next_)
            return false;
        next_ = now + interval_;
        return true;
    }

private:
    Clock::duration interval_;
    Clock::time_point next_{};
};

// Hands the picture of an appsink's next sample to `use`, mapped for reading.
void withPicture(GstElement* sink, const std::function<void(const std::uint8_t*, std::size_t)>& use)
{
    GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (!sample)
        return;
    GstMapInfo map;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        use(map.data, map.size);
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
}

// Reads a camera node of the private PipeWire into 1080p BGRx and notes when the centre turned bright.
class CameraReader {
public:
    explicit CameraReader(const std::string& node)
    {
        GError* error = nullptr;
        const std::string description = "pipewiresrc target-object=" + node
                                        + " ! videoconvert ! video/x-raw,format=BGRx,width=1920,height=1080 ! appsink name=sink "
                                          "sync=false max-buffers=2 drop=true emit-signals=true";
        pipeline_ = gst_parse_launch(description.c_str(), &error);
        if (error) {
            std::fprintf(stderr, "camera reader: %s\n", error->message);
            g_error_free(error);
        }
        if (!pipeline_)
            return;
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline_), "sink");
        g_signal_connect(sink, "new-sample", G_CALLBACK(&CameraReader::onSample), this);
        gst_object_unref(sink);
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    }
    ~CameraReader() { lc::bench::endPipeline(pipeline_); }

    bool frameSeen() const { return frames_ > 0; }
    bool bright() const { return bright_; }

private:
    static GstFlowReturn onSample(GstElement* sink, CameraReader* self)
    {
        withPicture(sink, [self](const std::uint8_t* picture, std::size_t size) {
            const size_t centre = (static_cast<size_t>(kHeight / 2) * kWidth + kWidth / 2) * 4;
            if (size > centre + 3) {
                self->bright_ = picture[centre + 1] > kGreenOn;
                ++self->frames_;
            }
        });
        return GST_FLOW_OK;
    }

    GstElement* pipeline_ = nullptr;
    std::atomic<int> frames_{0};
    std::atomic<bool> bright_{false};
};

// Records "Lumacaster 2 Microphone" and notes when the sound rose above the tone's threshold.
class MicrophoneReader {
public:
    MicrophoneReader()
    {
        recorder_.start(QStringLiteral("lumacaster2_microphone"), {48000, 1}, [this](const QByteArray& pcm) {
            const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
            double peak = 0;
            for (qsizetype i = 0; i < pcm.size() / 2; ++i)
                peak = std::max(peak, std::abs(samples[i]) / 32768.0);
            loud_ = peak > kToneLevel;
            ++blocks_;
        });
    }
    ~MicrophoneReader() { recorder_.stop(); }
    bool heard() const { return blocks_ > 0; }
    bool loud() const { return loud_; }

private:
    lc::PulseAudioRecorder recorder_;
    std::atomic<int> blocks_{0};
    std::atomic<bool> loud_{false};
};

// Something that takes the board's messages, one at a time, on the main thread.
using Send = std::function<void(const QByteArray&)>;

// Onsets: `dark` goes out at the board's pace until the reader says dark, then `bright` from a stamped
// moment until the reader says bright; the median of the delays in ms, negative when one never came.
double measureOnsets(const Send& send, const std::vector<QByteArray>& dark, const std::vector<QByteArray>& bright,
                     const std::function<bool()>& isBright, int paceMs)
{
    std::vector<double> delays;
    size_t at = 0;
    const auto sendUntil = [&](const std::vector<QByteArray>& messages, bool wanted, Clock::time_point start) {
        while (isBright() != wanted) {
            if (msSince(start) > 5000)
                return false;
            send(messages[at++ % messages.size()]);
            pumpFor(paceMs);
        }
        return true;
    };
    for (int onset = 0; onset < kOnsets; ++onset) {
        if (!sendUntil(dark, false, Clock::now()))
            return -1;
        // A little more of the dark, so that the path is steady when the bright comes.
        for (int i = 0; i < 10; ++i) {
            send(dark[at++ % dark.size()]);
            pumpFor(paceMs);
        }
        const Clock::time_point start = Clock::now();
        if (!sendUntil(bright, true, start))
            return -1;
        delays.push_back(msSince(start));
    }
    return lc::bench::latencyFigures(delays).medianMs;
}

// The plain GStreamer hop: appsrc with the board's messages ! decoder ! the same kind of output (or an
// appsink named "decoded" whose pictures go to `decoded`).
class PlainPipeline {
public:
    using Decoded = std::function<void(const std::uint8_t*, std::size_t)>;

    explicit PlainPipeline(const std::string& description, Decoded decoded = {}) : decoded_(std::move(decoded))
    {
        GError* error = nullptr;
        pipeline_ = gst_parse_launch(description.c_str(), &error);
        if (error) {
            std::fprintf(stderr, "reference pipeline: %s\n", error->message);
            g_error_free(error);
        }
        if (!pipeline_)
            return;
        source_ = gst_bin_get_by_name(GST_BIN(pipeline_), "board");
        if (GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline_), "decoded")) {
            g_signal_connect(sink, "new-sample", G_CALLBACK(&PlainPipeline::onSample), this);
            gst_object_unref(sink);
        }
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    }
    ~PlainPipeline()
    {
        if (source_)
            gst_object_unref(source_);
        lc::bench::endPipeline(pipeline_);
    }
    bool isValid() const { return source_ != nullptr; }
    void push(const QByteArray& message)
    {
        GstBuffer* buffer = gst_buffer_new_memdup(message.constData(), static_cast<gsize>(message.size()));
        gst_app_src_push_buffer(GST_APP_SRC(source_), buffer);
    }

private:
    static GstFlowReturn onSample(GstElement* sink, PlainPipeline* self)
    {
        if (self->decoded_)
            withPicture(sink, self->decoded_);
        return GST_FLOW_OK;
    }

    Decoded decoded_;
    GstElement* pipeline_ = nullptr;
    GstElement* source_ = nullptr;
};

// The private PipeWire with the audio host and the camera extension, and the board's two media sockets.
struct Environment {
    lc::test::PrivatePipeWire pipewire;
    std::unique_ptr<lc::test::SpawnedProgram> host;
    std::unique_ptr<lc::test::SpawnedProgram> extension;
    lc::test::FakeWebSocketPeer camera;
    lc::test::FakeWebSocketPeer microphone;
    QTemporaryDir dir;
    std::vector<QByteArray> darkPictures, brightPictures, silence, tone;
    std::string error;

    Environment()
    {
        gst_init(nullptr, nullptr);
        if (!(error = lc::test::PrivatePipeWire::missingPrograms()).empty() || !pipewire.start(&error))
            return;
        pipewire.applyToThisProcess();
        host = std::make_unique<lc::test::SpawnedProgram>(std::vector<std::string>{LC_AUDIO_HOST}, pipewire.childEnvironment());
        extension = std::make_unique<lc::test::SpawnedProgram>(std::vector<std::string>{LC_CAMERA_EXTENSION_PATH},
                                                               pipewire.childEnvironment());
        if (!camera.listen() || !microphone.listen()) {
            error = "no loopback listener";
            return;
        }
        darkPictures = pictures("0x202020");
        brightPictures = pictures("0x20e040");
        silence = sound("anullsrc=r=48000:cl=stereo");
        tone = sound("sine=frequency=1000:sample_rate=48000");
        if (darkPictures.empty() || brightPictures.empty() || silence.empty() || tone.empty())
            error = "ffmpeg made no media";
    }
    ~Environment()
    {
        extension.reset();
        host.reset();
        pipewire.stop();
    }

    // Thirty 640x360 pictures of one colour, each access unit a key frame with its parameter sets.
    std::vector<QByteArray> pictures(const char* colour)
    {
        const QString file = dir.filePath(QStringLiteral("%1.h264").arg(colour));
        if (!lc::test::ffmpeg({"-f", "lavfi", "-i", QStringLiteral("color=c=%1:s=640x360:r=30").arg(colour), "-frames:v", "30",
                               "-pix_fmt", "yuv420p", "-c:v", "libx264", "-profile:v", "baseline", "-bf", "0", "-g", "1",
                               "-tune", "zerolatency", "-f", "h264", file}))
            return {};
        return lc::test::splitAccessUnits(lc::test::readFile(file));
    }
    // One second of ADTS AAC frames.
    std::vector<QByteArray> sound(const char* source)
    {
        const QString file = dir.filePath(QStringLiteral("%1.aac").arg(QString::fromLatin1(source).section('=', 0, 0)));
        if (!lc::test::ffmpeg({"-f", "lavfi", "-i", QString::fromLatin1(source), "-t", "1", "-ac", "2", "-c:a", "aac", "-f", "adts",
                               file}))
            return {};
        std::vector<QByteArray> frames = lc::test::splitAdtsFrames(lc::test::readFile(file));
        // The encoder's first frames are its priming: left out, so that a tone starts loud.
        if (frames.size() > 4)
            frames.erase(frames.begin(), frames.begin() + 2);
        return frames;
    }
};

Environment& environment()
{
    static Environment* environment = new Environment;
    return *environment;
}

// The application's camera path, fed by the board's camera socket.
double oursCamera(Environment& env)
{
    CameraReader reader("lumacaster2_camera");
    lc::VexaCamera::shared().start();
    lc::BYOMCameraManager::shared().startCamera();
    // The board sends pictures from its camera's start on; the extension shows the first one it gets.
    size_t sent = 0;
    Paced paced(kPictureIntervalMs);
    if (!waitFor([&] {
            if (env.camera.hasClient() && paced.due())
                env.camera.sendBinary(env.darkPictures[sent++ % env.darkPictures.size()]);
            return env.camera.hasClient() && reader.frameSeen();
        }, 20000)
        || !waitFor([] { return lc::VexaCamera::shared().needToStream(); }, 10000)) {
        lc::BYOMCameraManager::shared().stopCamera();
        return -1;
    }
    const double ms = measureOnsets([&](const QByteArray& message) { env.camera.sendBinary(message); }, env.darkPictures,
                                    env.brightPictures, [&] { return reader.bright(); }, kPictureIntervalMs);
    lc::BYOMCameraManager::shared().stopCamera();
    lc::VexaCamera::shared().stopSinkStream();
    waitFor([&] { return !env.camera.hasClient(); }, 10000);
    return ms;
}

double plainCamera(Environment& env)
{
    // Debian's pipewiresink (0.3.65) may crash on its first picture; the plain camera is the least a
    // libpipewire producer does, fed by the decoder's appsink.
    lc::bench::PlainCameraProducer camera("bench_plain_camera", kWidth, kHeight);
    PlainPipeline pipeline(
        "appsrc name=board is-live=true format=time caps=video/x-h264,stream-format=byte-stream,alignment=au ! h264parse ! "
        "avdec_h264 ! queue max-size-buffers=1 leaky=downstream ! videoconvert ! videoscale ! "
        "video/x-raw,format=BGRx,width=1920,height=1080 ! appsink name=decoded sync=false emit-signals=true",
        [&](const std::uint8_t* picture, std::size_t size) { camera.send(picture, size); });
    if (!pipeline.isValid())
        return -1;
    CameraReader reader("bench_plain_camera");
    Paced paced(kPictureIntervalMs);
    if (!waitFor([&] {
            if (paced.due())
                pipeline.push(env.darkPictures.front());
            return reader.frameSeen();
        }, 20000))
        return -1;
    return measureOnsets([&](const QByteArray& message) { pipeline.push(message); }, env.darkPictures, env.brightPictures,
                         [&] { return reader.bright(); }, kPictureIntervalMs);
}

// The application's microphone path, fed by the board's microphone socket.
double oursMicrophone(Environment& env)
{
    MicrophoneReader reader;
    lc::BYOMAudioManager::shared().startAudio();
    if (!waitFor([&] { return env.microphone.hasClient() && reader.heard(); }, 20000)) {
        lc::BYOMAudioManager::shared().stopAudio();
        return -1;
    }
    const double ms = measureOnsets([&](const QByteArray& message) { env.microphone.sendBinary(message); }, env.silence, env.tone,
                                    [&] { return reader.loud(); }, 21);
    lc::BYOMAudioManager::shared().stopAudio();
    waitFor([&] { return !env.microphone.hasClient(); }, 10000);
    return ms;
}

double plainMicrophone(Environment& env)
{
    MicrophoneReader reader;
    PlainPipeline pipeline("appsrc name=board is-live=true caps=audio/mpeg,mpegversion=4,stream-format=adts ! aacparse ! avdec_aac ! "
                           "audioconvert ! audioresample ! pulsesink device=lumacaster2_speakers buffer-time=60000 "
                           "latency-time=10000 sync=false");
    if (!pipeline.isValid() || !waitFor([&] { return reader.heard(); }, 20000))
        return -1;
    return measureOnsets([&](const QByteArray& message) { pipeline.push(message); }, env.silence, env.tone,
                         [&] { return reader.loud(); }, 21);
}

void BM_BYOMLatency(benchmark::State& state)
{
    Environment& env = environment();
    if (!env.error.empty()) {
        state.SkipWithError(env.error.c_str());
        return;
    }
    lc::HomeManger::shared().hostIP = QStringLiteral("127.0.0.1");
    lc::SocketManager::shared().mediaPorts.cameraWebSocket = env.camera.port();
    lc::SocketManager::shared().mediaPorts.audioWebSocket = env.microphone.port();
    const QString socketPath = QString::fromStdString(env.pipewire.runtimeDir()) + "/lumacaster2-camera.socket";
    lc::VexaCamera::environment().makeCameraSystem = [socketPath] { return std::make_shared<lc::cmio::SocketCameraSystem>(socketPath); };
    lc::VexaCamera::environment().activateExtension = [] { return true; };
    if (!waitFor([] { return lc::VexaCamera::shared().connectToCamera(); }, 20000)) {
        state.SkipWithError("the camera extension did not start");
        return;
    }

    std::optional<lc::bench::Alternated> camera, microphone;
    for (auto _ : state) {
        camera = lc::bench::alternate("board picture to a camera reader, ms (median of each round's onsets)",
                                      [&] { return oursCamera(env); }, [&] { return plainCamera(env); });
        microphone = lc::bench::alternate("board tone to a microphone recording, ms (median of each round's onsets)",
                                          [&] { return oursMicrophone(env); }, [&] { return plainMicrophone(env); });
    }
    if (!camera || !microphone) {
        state.SkipWithError("a round failed");
        return;
    }
    state.counters["boardFrameToCameraReaderMs"] = camera->ours;
    state.counters["boardAudioToRecordingMs"] = microphone->ours;
    lc::bench::reportRow("boardFrameToCameraReaderMs", *camera,
                         "appsrc ! avdec_h264 ! a plain libpipewire camera, read by pipewiresrc");
    lc::bench::reportRow("boardAudioToRecordingMs", *microphone,
                         "appsrc ! avdec_aac ! pulsesink into the speakers, recorded from the microphone");
}
BENCHMARK(BM_BYOMLatency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
