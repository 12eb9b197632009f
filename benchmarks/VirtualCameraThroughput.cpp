// Frames per second and CPU per 1080p frame from the client's enqueue to a PipeWire consumer, beside a
// reference measured in the same run.
//
// Camera: this process is the application's side (SocketCameraSystem enqueues solid BGRA 1920x1080
// frames into the sink), lumacaster2-camera-extension runs as a child and publishes them as the
// "lumacaster2_camera" node. Reference: a plain libpipewire producer in this process, a driver node that
// copies the same frame into each buffer. In both cases the consumer is `gst-launch-1.0 pipewiresrc` in
// another process. Two runs per path: frames sent as fast as the path accepts them (the consumer takes 300;
// frames per second at the consumer), and frames sent at the camera's 30 per second (the consumer takes 150;
// CPU per frame, each frame being delivered). CPU is the producing side: this process, plus the extension
// process for the camera.
//
// Needs PipeWire and WirePlumber installed; starts a private instance.

#include "support/BenchTable.h"
#include "support/SpawnedProgram.h"
#include "support/PrivatePipeWire.h"
#include "platform/cmio/HostClock.h"
#include "platform/cmio/ImageBufferPool.h"
#include "platform/cmio/SocketCameraSystem.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace lc::cmio;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFastFrames = 300;
constexpr int kPacedFrames = 150;
constexpr auto kFrameInterval = std::chrono::nanoseconds(1'000'000'000 / 30);

struct Result {
    double framesPerSecond = 0; // at the consumer, sent as fast as accepted
    double cpuMsPerFrame = 0;   // producing side, sent at 30 per second
    bool ok = false;
    std::string error;
};

// What one path does to get a frame out, and whose CPU counts for it.
struct Path {
    std::string node;
    std::function<void()> sendFrame; // waits until the path takes another frame
    std::function<bool()> isLinked;  // the consumer is reading the node
    std::function<double()> cpuMs;
};

double processCpuMs(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14)
            utime = std::stoull(field);
        if (index == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double selfCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

std::unique_ptr<lc::test::SpawnedProgram> startConsumer(const lc::test::PrivatePipeWire& pipewire, const std::string& node,
    int frames)
{
    return std::make_unique<lc::test::SpawnedProgram>(
        std::vector<std::string>{"gst-launch-1.0", "-q", "pipewiresrc", "target-object=" + node,
            "num-buffers=" + std::to_string(frames), "!", "video/x-raw,format=BGRx", "!", "fakesink", "sync=false"},
        pipewire.childEnvironment());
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

// Runs both rounds of one path; the consumer ends each round after its number of frames.
Result measure(const lc::test::PrivatePipeWire& pipewire, const Path& path)
{
    Result result;
    for (const bool paced : {false, true}) {
        const int frames = paced ? kPacedFrames : kFastFrames;
        auto consumer = startConsumer(pipewire, path.node, frames);
        if (!waitFor(path.isLinked, 30000)) {
            result.error = "the consumer did not link: " + consumer->output();
            return result;
        }
        const double cpuBefore = path.cpuMs();
        const auto start = Clock::now();
        auto next = start;
        while (!consumer->hasEnded()) {
            if (paced) {
                std::this_thread::sleep_until(next);
                next += kFrameInterval;
            }
            path.sendFrame();
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = path.cpuMs() - cpuBefore;
        int code = -1;
        consumer->waitForEnd(10000, &code);
        if (code != 0) {
            result.error = "consumer failed: " + consumer->output();
            return result;
        }
        if (paced)
            result.cpuMsPerFrame = cpu / frames;
        else
            result.framesPerSecond = frames / seconds;
        // The next consumer links anew.
        waitFor([&] { return !path.isLinked(); }, 30000);
    }
    result.ok = true;
    return result;
}

Result measureCamera(const lc::test::PrivatePipeWire& pipewire)
{
    Result result;
    lc::test::SpawnedProgram extension({LC_CAMERA_EXTENSION_PATH}, pipewire.childEnvironment());
    SocketCameraSystem camera(QString::fromStdString(pipewire.runtimeDir()) + "/lumacaster2-camera.socket");
    if (!waitFor([&] { return camera.connect(); }, 20000)) {
        result.error = "the extension did not start: " + extension.output();
        return result;
    }
    CameraObjectId device = 0;
    for (const auto id : camera.devices())
        if (camera.deviceName(id) == "Lumacaster 2 Camera")
            device = id;
    const auto streams = camera.streams(device);
    if (streams.size() != 2) {
        result.error = "no camera";
        return result;
    }
    auto queue = camera.copyBufferQueue(streams[1]);
    camera.startStream(device, streams[1]);
    std::mutex mutex;
    std::condition_variable room;
    queue->setAlteredHandler([&] { room.notify_all(); });

    const PropertyAddress clientCount{makeFourCharCode("just"), propertyScope::global, 0};
    auto reads = [&](const std::string& expected) {
        camera.setProperty(streams[0], clientCount, std::string("random"));
        PropertyValue value;
        camera.getProperty(streams[0], clientCount, &value);
        return value == PropertyValue{expected};
    };
    if (!waitFor([&] { return nodeExists(pipewire, "lumacaster2_camera"); }, 20000)) {
        result.error = "the camera node did not appear: " + extension.output();
        return result;
    }
    ImageBufferPool pool(kWidth, kHeight, pixelFormat::bgra);
    Path path;
    path.node = "lumacaster2_camera";
    path.isLinked = [&] { return reads("sc=1"); };
    path.cpuMs = [&] { return selfCpuMs() + processCpuMs(extension.pid()); };
    path.sendFrame = [&] {
        {
            std::unique_lock lock(mutex);
            room.wait_for(lock, std::chrono::milliseconds(50), [&] { return queue->count() < queue->capacity(); });
        }
        auto buffer = pool.createBuffer().buffer;
        // Filled once; a reused buffer keeps its colour.
        if (buffer->mutableBaseAddress()[0] != 200)
            std::memset(buffer->mutableBaseAddress(), 200, static_cast<std::size_t>(buffer->bytesPerRow()) * kHeight);
        queue->enqueue(SampleBuffer::makeReady(buffer, VideoFormatDescription::forImageBuffer(*buffer),
            {MediaTime::invalid(), HostClock::shared().now(), MediaTime::invalid()}));
    };
    result = measure(pipewire, path);
    queue->setAlteredHandler({});
    extension.signal(SIGTERM);
    extension.waitForEnd(10000);
    return result;
}

// The reference: the least a libpipewire camera producer does per frame.
class PlainProducer {
public:
    // Cycles through `frames`, as a producer with fresh frames does (one frame would stay in the cache).
    explicit PlainProducer(std::vector<std::vector<std::uint8_t>> frames) : frames_(std::move(frames))
    {
        pw_init(nullptr, nullptr);
        loop_ = pw_thread_loop_new("bench-producer", nullptr);
        pw_thread_loop_start(loop_);
        pw_thread_loop_lock(loop_);
        auto* props = pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE, "Video",
            PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Camera", PW_KEY_NODE_NAME, "bench_reference", nullptr);
        stream_ = pw_stream_new_simple(pw_thread_loop_get_loop(loop_), "bench reference", props, &events, this);
        std::uint8_t storage[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof storage);
        spa_rectangle size = SPA_RECTANGLE(kWidth, kHeight);
        spa_fraction rate = SPA_FRACTION(30, 1);
        const spa_pod* format = static_cast<const spa_pod*>(spa_pod_builder_add_object(&builder,
            SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
            SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format, SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx),
            SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
        pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY,
            static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), &format, 1);
        pw_thread_loop_unlock(loop_);
    }
    ~PlainProducer()
    {
        pw_thread_loop_lock(loop_);
        pw_stream_destroy(stream_);
        pw_thread_loop_unlock(loop_);
        pw_thread_loop_stop(loop_);
        pw_thread_loop_destroy(loop_);
    }
    bool isStreaming() const { return streaming_.load(); }
    // One frame: wait until the last one went out, then push the next.
    void send()
    {
        {
            std::unique_lock lock(mutex_);
            done_.wait_for(lock, std::chrono::milliseconds(50), [&] { return !pending_; });
            pending_ = true;
        }
        pw_thread_loop_lock(loop_);
        pw_stream_trigger_process(stream_);
        pw_thread_loop_unlock(loop_);
    }

private:
    static void onState(void* data, pw_stream_state, pw_stream_state state, const char*)
    {
        static_cast<PlainProducer*>(data)->streaming_ = state == PW_STREAM_STATE_STREAMING;
    }
    static void onParam(void* data, std::uint32_t id, const spa_pod* param)
    {
        auto* self = static_cast<PlainProducer*>(data);
        if (id != SPA_PARAM_Format || !param)
            return;
        std::uint8_t storage[256];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof storage);
        const spa_pod* buffers = static_cast<const spa_pod*>(spa_pod_builder_add_object(&builder,
            SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(4, 2, 8),
            SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size, SPA_POD_Int(kWidth * 4 * kHeight),
            SPA_PARAM_BUFFERS_stride, SPA_POD_Int(kWidth * 4)));
        pw_stream_update_params(self->stream_, &buffers, 1);
    }
    static void onProcess(void* data)
    {
        auto* self = static_cast<PlainProducer*>(data);
        if (pw_buffer* buffer = pw_stream_dequeue_buffer(self->stream_)) {
            const auto& frame = self->frames_[self->next_++ % self->frames_.size()];
            spa_data& target = buffer->buffer->datas[0];
            if (target.data && target.maxsize >= frame.size())
                std::memcpy(target.data, frame.data(), frame.size());
            target.chunk->offset = 0;
            target.chunk->stride = kWidth * 4;
            target.chunk->size = static_cast<std::uint32_t>(frame.size());
            pw_stream_queue_buffer(self->stream_, buffer);
        }
        std::lock_guard lock(self->mutex_);
        self->pending_ = false;
        self->done_.notify_all();
    }
    static constexpr pw_stream_events events{
        .version = PW_VERSION_STREAM_EVENTS,
        .destroy = nullptr,
        .state_changed = &PlainProducer::onState,
        .control_info = nullptr,
        .io_changed = nullptr,
        .param_changed = &PlainProducer::onParam,
        .add_buffer = nullptr,
        .remove_buffer = nullptr,
        .process = &PlainProducer::onProcess,
        .drained = nullptr,
        .command = nullptr,
        .trigger_done = nullptr,
    };

    std::vector<std::vector<std::uint8_t>> frames_;
    std::size_t next_ = 0;
    pw_thread_loop* loop_ = nullptr;
    pw_stream* stream_ = nullptr;
    std::atomic<bool> streaming_{false};
    std::mutex mutex_;
    std::condition_variable done_;
    bool pending_ = false;
};

Result measureReference(const lc::test::PrivatePipeWire& pipewire)
{
    PlainProducer producer(std::vector<std::vector<std::uint8_t>>(4, std::vector<std::uint8_t>(static_cast<std::size_t>(kWidth) * kHeight * 4, 200)));
    Path path;
    path.node = "bench_reference";
    if (!waitFor([&] { return nodeExists(pipewire, "bench_reference"); }, 20000))
        return Result{0, 0, false, "the reference node did not appear"};
    path.isLinked = [&] { return producer.isStreaming(); };
    path.cpuMs = selfCpuMs;
    path.sendFrame = [&] { producer.send(); };
    return measure(pipewire, path);
}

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
    Result camera, reference;
    for (auto _ : state) {
        reference = measureReference(pipewire);
        camera = measureCamera(pipewire);
    }
    if (!camera.ok || !reference.ok) {
        const std::string why = camera.ok ? reference.error : camera.error;
        state.SkipWithError(why.c_str());
        return;
    }
    state.counters["cameraFramesPerSecond"] = camera.framesPerSecond;
    state.counters["referenceFramesPerSecond"] = reference.framesPerSecond;
    state.counters["framesPerSecondRatio"] = camera.framesPerSecond / reference.framesPerSecond;
    state.counters["cameraCpuMsPerFrame"] = camera.cpuMsPerFrame;
    state.counters["referenceCpuMsPerFrame"] = reference.cpuMsPerFrame;
    state.counters["cpuPerFrameRatio"] = camera.cpuMsPerFrame / reference.cpuMsPerFrame;
    std::printf("\n1080p BGRA, enqueue -> pipewiresrc       frames/s (as fast as taken)   CPU ms/frame (at 30/s)\n");
    std::printf("  camera extension (socket, memfd, node)   %8.1f                      %8.2f\n", camera.framesPerSecond, camera.cpuMsPerFrame);
    std::printf("  plain libpipewire producer (reference)   %8.1f                      %8.2f\n", reference.framesPerSecond, reference.cpuMsPerFrame);
    std::printf("  ratio camera / reference                 %8.2f                      %8.2f\n\n",
        camera.framesPerSecond / reference.framesPerSecond, camera.cpuMsPerFrame / reference.cpuMsPerFrame);
    const std::string referenceName = "plain libpipewire producer";
    lc::bench::reportRow("virtualCameraFramesPerSecond1080p", camera.framesPerSecond, reference.framesPerSecond,
                         referenceName);
    lc::bench::reportRow("virtualCameraCpuMsPerFrame1080p", camera.cpuMsPerFrame, reference.cpuMsPerFrame,
                         referenceName);
}
BENCHMARK(BM_VirtualCameraThroughput1080p)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
