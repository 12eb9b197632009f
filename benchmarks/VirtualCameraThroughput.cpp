// Frames per second and CPU per 1080p frame of the virtual camera, beside a reference measured in the
// same run, ours and the reference alternated over five rounds (medians reported).
//
// Camera: this process is the application's side (SocketCameraSystem enqueues BGRA 1920x1080 frames
// into the sink, each one written anew), lumacaster2-camera-extension runs as a child and publishes
// them as the "lumacaster2_camera" node. Placeholder: the same extension while nobody feeds the sink,
// sending its placeholder picture thirty times a second by itself. Reference: a plain libpipewire
// producer in this process, a driver node that copies a frame into each buffer. Both sides write every
// frame, cycling through four different frames (one frame would stay in the cache). The consumer is
// `gst-launch-1.0 pipewiresrc` in another process. Rounds: frames sent as fast as the path accepts
// them (the consumer takes 300; frames per second at the consumer), and frames sent at the camera's 30
// per second (the consumer takes 180; CPU per frame the consumer received, counted from the second
// second on, the frames as the consumer reports each one: in the first second the producer writes into the consumer's new buffers for the first
// time, which costs a producer anything from nothing to a millisecond a frame more, depending on whether
// the machine hands it fresh pages or recycled ones). CPU is the producing side: this process, plus the
// extension process for the camera.
//
// Needs PipeWire and WirePlumber installed; starts a private instance.

#include "support/Rounds.h"
#include "support/BenchTable.h"
#include "support/PlainCameraProducer.h"
#include "support/ProcessCpu.h"
#include "support/SpawnedProgram.h"
#include "support/PrivatePipeWire.h"
#include "platform/cmio/HostClock.h"
#include "platform/cmio/ImageBufferPool.h"
#include "platform/cmio/SocketCameraSystem.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

namespace {

using namespace lc::cmio;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFastFrames = 300;
constexpr int kPacedFrames = 180;
constexpr auto kPacedSettling = std::chrono::seconds(1);
constexpr auto kFrameInterval = std::chrono::nanoseconds(1'000'000'000 / 30);
// Ten times what a paced round takes.
constexpr auto kRoundLimit = std::chrono::seconds(60);

constexpr double kPlaceholderCpuGoal = 1.2;

// What one path does to get a frame out, and whose CPU counts for it.
struct Path {
    std::string node;
    std::function<void()> sendFrame; // waits until the path takes another frame
    std::function<bool()> isLinked;  // the consumer is reading the node
    std::function<double()> cpuMs;
};

// Four different 1080p BGRA frames, each of one shade.
std::vector<std::vector<std::uint8_t>> distinctFrames()
{
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::uint8_t shade : {200, 150, 100, 50})
        frames.emplace_back(static_cast<std::size_t>(kWidth) * kHeight * 4, shade);
    return frames;
}

using lc::bench::processCpuMs;
using lc::bench::selfCpuMs;

// `talking`: one "chain" line for every frame the consumer receives, for receivedFrames(). The line is
// read only when the frames are counted, so a consumer of more frames than its output pipe holds lines
// stays quiet: it would stop at a full pipe.
std::unique_ptr<lc::test::SpawnedProgram> startConsumer(const lc::test::PrivatePipeWire& pipewire, const std::string& node,
    int frames, bool talking)
{
    std::vector<std::string> argv{"gst-launch-1.0", talking ? "-v" : "-q", "pipewiresrc", "target-object=" + node,
        "num-buffers=" + std::to_string(frames), "!", "video/x-raw,format=BGRx", "!", "fakesink", "sync=false"};
    if (talking)
        argv.push_back("silent=false");
    return std::make_unique<lc::test::SpawnedProgram>(argv, pipewire.childEnvironment());
}

// Frames the consumer has received so far.
int receivedFrames(lc::test::SpawnedProgram& consumer)
{
    const std::string output = consumer.output();
    int frames = 0;
    for (auto at = output.find("last-message = chain"); at != std::string::npos; at = output.find("last-message = chain", at + 1))
        ++frames;
    return frames;
}

bool nodeExists(const lc::test::PrivatePipeWire& pipewire, const std::string& name)
{
    std::string listing;
    return pipewire.run({"pw-cli", "ls", "Node"}, &listing) == 0
        && listing.find("node.name = \"" + name + "\"") != std::string::npos;
}

bool waitFor(const std::function<bool()>& condition, int limitMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// One round of one path: frames per second at the consumer when `paced` is false, CPU ms per frame at
// 30 frames a second when it is true; below 0 (and a message) when the round failed.
double measure(const lc::test::PrivatePipeWire& pipewire, const Path& path, bool paced)
{
    const int frames = paced ? kPacedFrames : kFastFrames;
    // Only the paced rounds count what the consumer received; the others take all `frames` by its end.
    auto consumer = startConsumer(pipewire, path.node, frames, paced);
    if (!waitFor(path.isLinked, 30000)) {
        std::printf("%s: the consumer did not link: %s\n", path.node.c_str(), consumer->output().c_str());
        return -1;
    }
    double cpuBefore = path.cpuMs();
    const auto start = Clock::now();
    int framesBefore = 0; // received when the CPU count began
    bool settled = !paced;
    auto next = start;
    // A consumer that stops taking frames ends the round rather than the benchmark.
    const auto deadline = start + kRoundLimit;
    while (!consumer->hasEnded()) {
        if (Clock::now() > deadline) {
            std::printf("%s: the consumer took fewer than %d frames in time: %s\n", path.node.c_str(), frames,
                        consumer->output().c_str());
            consumer.reset();
            waitFor([&] { return !path.isLinked(); }, 30000);
            return -1;
        }
        if (paced) {
            std::this_thread::sleep_until(next);
            next += kFrameInterval;
            if (!settled && Clock::now() - start >= kPacedSettling) {
                settled = true;
                framesBefore = receivedFrames(*consumer);
                cpuBefore = path.cpuMs();
            }
        }
        path.sendFrame();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = path.cpuMs() - cpuBefore;
    int code = -1;
    consumer->waitForEnd(10000, &code);
    // The frames the consumer received while the CPU was counted, not the ones the clock promised.
    const int countedFrames = receivedFrames(*consumer) - framesBefore;
    // The next consumer links anew.
    waitFor([&] { return !path.isLinked(); }, 30000);
    if (code != 0) {
        std::printf("%s: consumer failed: %s\n", path.node.c_str(), consumer->output().c_str());
        return -1;
    }
    if (paced && (!settled || countedFrames <= 0))
        return -1;
    return paced ? cpu / countedFrames : frames / seconds;
}

// The camera extension as a child, this process as the application feeding its sink.
class CameraSession {
public:
    explicit CameraSession(const lc::test::PrivatePipeWire& pipewire)
        : pipewire_(pipewire)
        , extension_({LC_CAMERA_EXTENSION_PATH}, pipewire.childEnvironment())
        , camera_(QString::fromStdString(pipewire.runtimeDir()) + "/lumacaster2-camera.socket")
        , frames_(distinctFrames())
    {
        if (!waitFor([&] { return camera_.connect(); }, 20000)) {
            error_ = "the extension did not start: " + extension_.output();
            return;
        }
        for (const auto id : camera_.devices())
            if (camera_.deviceName(id) == "Lumacaster 2 Camera")
                device_ = id;
        streams_ = camera_.streams(device_);
        if (streams_.size() != 2) {
            error_ = "no camera";
            return;
        }
        queue_ = camera_.copyBufferQueue(streams_[1]);
        queue_->setAlteredHandler([&] { room_.notify_all(); });
        if (!waitFor([&] { return nodeExists(pipewire_, "lumacaster2_camera"); }, 20000))
            error_ = "the camera node did not appear: " + extension_.output();
    }
    ~CameraSession()
    {
        if (queue_)
            queue_->setAlteredHandler({});
        extension_.signal(SIGTERM);
        extension_.waitForEnd(10000);
    }
    const std::string& error() const { return error_; }

    // Frames fed by this process into the sink, each one written into its buffer.
    Path fed()
    {
        camera_.startStream(device_, streams_[1]);
        Path path = common();
        path.sendFrame = [this] {
            {
                std::unique_lock lock(mutex_);
                room_.wait_for(lock, std::chrono::milliseconds(50), [&] { return queue_->count() < queue_->capacity(); });
            }
            auto buffer = pool_.createBuffer().buffer;
            const auto& frame = frames_[next_++ % frames_.size()];
            std::memcpy(buffer->mutableBaseAddress(), frame.data(),
                std::min(frame.size(), static_cast<std::size_t>(buffer->bytesPerRow()) * kHeight));
            queue_->enqueue(SampleBuffer::makeReady(buffer, VideoFormatDescription::forImageBuffer(*buffer),
                {MediaTime::invalid(), HostClock::shared().now(), MediaTime::invalid()}));
        };
        return path;
    }
    // Nobody feeds the sink: the extension sends its placeholder picture by itself.
    Path placeholder()
    {
        camera_.stopStream(device_, streams_[1]);
        Path path = common();
        path.sendFrame = [] {};
        return path;
    }

private:
    Path common()
    {
        Path path;
        path.node = "lumacaster2_camera";
        path.isLinked = [this] { return reads("sc=1"); };
        path.cpuMs = [this] { return selfCpuMs() + processCpuMs(extension_.pid()); };
        return path;
    }
    bool reads(const std::string& expected)
    {
        const PropertyAddress clientCount{makeFourCharCode("just"), propertyScope::global, 0};
        camera_.setProperty(streams_[0], clientCount, std::string("random"));
        PropertyValue value;
        camera_.getProperty(streams_[0], clientCount, &value);
        return value == PropertyValue{expected};
    }

    const lc::test::PrivatePipeWire& pipewire_;
    lc::test::SpawnedProgram extension_;
    SocketCameraSystem camera_;
    std::vector<std::vector<std::uint8_t>> frames_;
    std::size_t next_ = 0;
    CameraObjectId device_ = 0;
    std::vector<CameraObjectId> streams_;
    std::shared_ptr<StreamBufferQueue> queue_;
    ImageBufferPool pool_{kWidth, kHeight, pixelFormat::bgra};
    std::mutex mutex_;
    std::condition_variable room_;
    std::string error_;
};

void BM_VirtualCameraThroughput1080p(benchmark::State& state)
{
    const std::string missing = lc::test::PrivatePipeWire::missingPrograms();
    if (!missing.empty()) {
        state.SkipWithError(missing.c_str());
        return;
    }
    lc::test::PrivatePipeWire pipewire;
    std::string error;
    if (!pipewire.start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    pipewire.applyToThisProcess();
    CameraSession camera(pipewire);
    lc::bench::PlainCameraProducer producer("bench_reference", kWidth, kHeight, distinctFrames());
    if (!camera.error().empty()) {
        state.SkipWithError(camera.error().c_str());
        return;
    }
    if (!waitFor([&] { return nodeExists(pipewire, "bench_reference"); }, 20000)) {
        state.SkipWithError("the reference node did not appear");
        return;
    }
    Path reference;
    reference.node = "bench_reference";
    reference.isLinked = [&] { return producer.isStreaming(); };
    reference.cpuMs = selfCpuMs;
    reference.sendFrame = [&] { producer.send(); };

    std::optional<lc::bench::Alternated> fast, paced, placeholder;
    for (auto _ : state) {
        const Path fed = camera.fed();
        fast = lc::bench::alternate("1080p BGRA fed to the camera, frames/s as fast as taken",
            [&] { return measure(pipewire, fed, false); }, [&] { return measure(pipewire, reference, false); });
        paced = lc::bench::alternate("1080p BGRA fed to the camera at 30/s, CPU ms per frame",
            [&] { return measure(pipewire, fed, true); }, [&] { return measure(pipewire, reference, true); });
        const Path idle = camera.placeholder();
        placeholder = lc::bench::alternate("the camera's placeholder at 30/s, CPU ms per frame",
            [&] { return measure(pipewire, idle, true); }, [&] { return measure(pipewire, reference, true); });
    }
    if (!fast || !paced || !placeholder) {
        state.SkipWithError("a round failed");
        return;
    }
    state.counters["cameraFramesPerSecond"] = fast->ours;
    state.counters["referenceFramesPerSecond"] = fast->reference;
    state.counters["cameraCpuMsPerFrame"] = paced->ours;
    state.counters["placeholderCpuMsPerFrame"] = placeholder->ours;
    state.counters["referenceCpuMsPerFrame"] = paced->reference;
    const std::string referenceName = "plain libpipewire producer";
    lc::bench::reportRow("virtualCameraFramesPerSecond1080p", *fast, referenceName);
    lc::bench::reportRow("virtualCameraCpuMsPerFrame1080p", *paced, referenceName);
    lc::bench::reportRow("virtualCameraPlaceholderCpuMsPerFrame1080p", *placeholder,
                         referenceName, lc::bench::Goal::ratioAtMost(kPlaceholderCpuGoal));
}
BENCHMARK(BM_VirtualCameraThroughput1080p)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
