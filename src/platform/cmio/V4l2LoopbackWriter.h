#pragma once

// Writes a source stream into a v4l2loopback device, for programs that only read /dev/video*. The device
// is the one whose card name is the camera's name (the module's card_label); while there is none it looks
// again every few seconds. Frames go out as YUYV 4:2:2 at the camera's size, the format webcam readers
// take; a frame that arrives while the previous one is still being written replaces the waiting one.
//
// Readers of a loopback device cannot be counted, so the device itself counts as one consumer of the
// camera while it is open: it is fed the placeholder or the forwarded frames like any reader.

#include "platform/cmio/OutputConverter.h"
#include "platform/cmio/HostClock.h"
#include "platform/cmio/SourceOutput.h"
#include "platform/cmio/VideoDeviceDirectory.h"
#include "platform/foundation/SerialQueue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lc::cmio {

class V4l2LoopbackWriter final : public SourceOutput {
public:
    struct Options {
        std::string cardName;
        int width = 1920;
        int height = 1080;
        int framesPerSecond = 30;
    };
    static constexpr std::uint64_t kRescanNs = 5'000'000'000;

    // `presenceChanged` runs on the writer's queue when a device is opened (true) or lost (false).
    V4l2LoopbackWriter(Options options, std::unique_ptr<VideoDeviceDirectory> devices,
        std::function<void(bool present)> presenceChanged, HostClock& clock = HostClock::shared());
    ~V4l2LoopbackWriter() override;

    void start();
    void stop();
    void sourceFrame(const SampleBufferRef& buffer, std::uint64_t hostTimeInNanoseconds) override;

    bool isPresent() const { return present_.load(); }
    std::string devicePath() const;
    std::uint64_t framesWritten() const { return written_.load(); }
    // Returns once the writer's queue has done what was handed to it.
    void drain();

private:
    void scan();
    void writeLatest();
    void lose();

    const Options options_;
    std::unique_ptr<VideoDeviceDirectory> devices_;
    std::function<void(bool)> presenceChanged_;
    HostClock& clock_;
    // On the queue only.
    std::unique_ptr<VideoOutputDevice> device_;
    std::string path_;
    std::vector<std::uint8_t> scratch_;
    OutputConverter converter_;
    std::shared_ptr<HostTimer> rescan_;
    bool reportedUnreadable_ = false;

    mutable std::mutex mutex_;
    SampleBufferRef pending_;
    bool writeQueued_ = false;
    std::string publishedPath_;
    std::atomic<bool> present_{false};
    std::atomic<bool> running_{false};
    std::atomic<std::uint64_t> written_{0};
    SerialQueue queue_;
};

} // namespace lc::cmio
