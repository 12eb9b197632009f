#include "platform/cmio/CameraPublication.h"

#include "platform/foundation/Log.h"

namespace lc::cmio {

CameraPublication::CameraPublication(ExtensionFramework& framework, Options options,
    std::unique_ptr<VideoDeviceDirectory> loopbackDevices, HostClock& clock)
    : framework_(framework), options_(std::move(options)), loopbackDevices_(std::move(loopbackDevices)), clock_(clock)
{
}

CameraPublication::~CameraPublication()
{
    stop();
}

bool CameraPublication::start(QString* error)
{
    if (consumers_)
        return true;
    for (const auto& device : framework_.devices()) {
        if (device.name != options_.deviceName)
            continue;
        for (const auto& stream : device.streams)
            if (stream.direction == StreamDirection::source) {
                stream_ = stream.id;
                break;
            }
    }
    if (stream_ == 0) {
        if (error)
            *error = QStringLiteral("no camera named \"%1\" with a source stream").arg(QString::fromStdString(options_.deviceName));
        return false;
    }
    consumers_ = std::make_unique<SourceConsumers>(framework_, stream_);
    SourceConsumers* consumers = consumers_.get();

    publisher_ = std::make_shared<PipeWireCameraPublisher>(
        PipeWireCameraPublisher::Options{options_.nodeName, options_.deviceName, options_.width, options_.height,
            options_.framesPerSecond},
        [consumers](const std::set<std::uint32_t>& nodes) {
            std::set<std::string> names;
            for (const auto node : nodes)
                names.insert("pipewire node " + std::to_string(node));
            consumers->setConsumers("pipewire", names);
        });
    framework_.addSourceOutput(stream_, publisher_);
    publisher_->start();

    if (loopbackDevices_) {
        loopback_ = std::make_shared<V4l2LoopbackWriter>(
            V4l2LoopbackWriter::Options{options_.deviceName, options_.width, options_.height, options_.framesPerSecond},
            std::move(loopbackDevices_),
            [this, consumers](bool present) {
                std::set<std::string> names;
                if (present)
                    names.insert("video device " + loopback_->devicePath());
                consumers->setConsumers("loopback", names);
            },
            clock_);
        framework_.addSourceOutput(stream_, loopback_);
        loopback_->start();
    }
    return true;
}

void CameraPublication::stop()
{
    if (!consumers_)
        return;
    if (publisher_) {
        framework_.removeSourceOutput(stream_, publisher_);
        publisher_->stop();
    }
    if (loopback_) {
        framework_.removeSourceOutput(stream_, loopback_);
        loopback_->stop();
    }
    consumers_.reset();
    publisher_.reset();
    loopback_.reset();
}

} // namespace lc::cmio
