#include "platform/cmio/V4l2LoopbackWriter.h"

#include "platform/foundation/Log.h"

#include <linux/videodev2.h>

namespace lc::cmio {

V4l2LoopbackWriter::V4l2LoopbackWriter(Options options, std::unique_ptr<VideoDeviceDirectory> devices,
    std::function<void(bool)> presenceChanged, HostClock& clock)
    : options_(std::move(options)), devices_(std::move(devices)), presenceChanged_(std::move(presenceChanged)),
      clock_(clock), queue_(QStringLiteral("cmio.loopback"))
{
}

V4l2LoopbackWriter::~V4l2LoopbackWriter()
{
    stop();
}

void V4l2LoopbackWriter::start()
{
    if (running_.exchange(true))
        return;
    queue_.async([this] {
        scan();
        rescan_ = clock_.startTimer(queue_, clock_.nowNs() + kRescanNs, MediaTime::fromNanoseconds(kRescanNs), [this] {
            if (!device_)
                scan();
        });
    });
}

void V4l2LoopbackWriter::stop()
{
    if (!running_.exchange(false))
        return;
    queue_.sync([this] {
        if (rescan_)
            rescan_->cancel();
        rescan_.reset();
        if (device_)
            lose();
    });
}

void V4l2LoopbackWriter::drain()
{
    queue_.sync([] {});
}

std::string V4l2LoopbackWriter::devicePath() const
{
    std::lock_guard lock(mutex_);
    return publishedPath_;
}

void V4l2LoopbackWriter::scan()
{
    for (const auto& path : devices_->nodes()) {
        auto device = devices_->open(path);
        if (!device || device->cardName() != options_.cardName)
            continue;
        const int bytesPerLine = options_.width * 2;
        const std::size_t imageSize = static_cast<std::size_t>(bytesPerLine) * options_.height;
        if (!device->setOutputFormat(options_.width, options_.height, V4L2_PIX_FMT_YUYV, bytesPerLine, imageSize,
                options_.framesPerSecond)) {
            LC_LOG_WARN("[V4l2LoopbackWriter] {} ({}) refused the output format", path, device->driverName());
            continue;
        }
        LC_LOG_INFO("[V4l2LoopbackWriter] writing the camera to {}", path);
        scratch_.assign(imageSize, 0);
        device_ = std::move(device);
        path_ = path;
        {
            std::lock_guard lock(mutex_);
            publishedPath_ = path;
        }
        present_ = true;
        if (presenceChanged_)
            presenceChanged_(true);
        return;
    }
}

void V4l2LoopbackWriter::lose()
{
    device_.reset();
    {
        std::lock_guard lock(mutex_);
        publishedPath_.clear();
    }
    present_ = false;
    if (presenceChanged_)
        presenceChanged_(false);
}

void V4l2LoopbackWriter::sourceFrame(const SampleBufferRef& buffer, std::uint64_t)
{
    if (!present_.load() || !running_.load())
        return;
    std::lock_guard lock(mutex_);
    pending_ = buffer;
    if (writeQueued_)
        return;
    writeQueued_ = true;
    queue_.async([this] { writeLatest(); });
}

void V4l2LoopbackWriter::writeLatest()
{
    SampleBufferRef frame;
    {
        std::lock_guard lock(mutex_);
        frame = std::move(pending_);
        writeQueued_ = false;
    }
    if (!frame || !device_)
        return;
    if (!converter_.convert(*frame->imageBuffer(), scratch_.data(), options_.width * 2, OutputConverter::Target::yuyv,
            options_.width, options_.height)) {
        if (!reportedUnreadable_)
            LC_LOG_WARN("[V4l2LoopbackWriter] cannot write frames of pixel format {}",
                fourCharCodeText(frame->imageBuffer()->pixelFormat()));
        reportedUnreadable_ = true;
        return;
    }
    if (!device_->write(scratch_.data(), scratch_.size())) {
        LC_LOG_WARN("[V4l2LoopbackWriter] {} stopped taking frames; looking for the device again", path_);
        lose();
        return;
    }
    ++written_;
}

} // namespace lc::cmio
