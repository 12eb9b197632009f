#include "platform/cmio/InProcessCameraSystem.h"

#include <unistd.h>

#include <atomic>

namespace lc::cmio {

class InProcessCameraSystem::SourceReader final : public SourceOutput {
public:
    explicit SourceReader(std::weak_ptr<StreamBufferQueue> queue) : queue_(std::move(queue)) {}
    void sourceFrame(const SampleBufferRef& buffer, std::uint64_t) override
    {
        if (starts_.load() <= 0)
            return;
        if (auto queue = queue_.lock())
            queue->push(buffer);
    }
    std::atomic<int> starts_{0};

private:
    std::weak_ptr<StreamBufferQueue> queue_;
};

InProcessCameraSystem::InProcessCameraSystem(ExtensionFramework& framework, std::string name, int sourceQueueCapacity)
    : framework_(framework), sourceQueueCapacity_(sourceQueueCapacity)
{
    client_ = framework_.connectClient({getpid(), getuid(), std::move(name)});
}

InProcessCameraSystem::~InProcessCameraSystem()
{
    disconnect();
}

void InProcessCameraSystem::disconnect()
{
    if (!client_)
        return;
    std::map<CameraObjectId, std::shared_ptr<StreamBufferQueue>> queues;
    std::map<CameraObjectId, std::shared_ptr<SourceReader>> readers;
    {
        std::lock_guard lock(mutex_);
        queues.swap(queues_);
        readers.swap(readers_);
    }
    for (const auto& [stream, reader] : readers)
        framework_.removeSourceOutput(stream, reader);
    framework_.disconnectClient(client_);
    for (const auto& [stream, queue] : queues)
        queue->close();
    client_ = nullptr;
}

std::optional<ExtensionFramework::DeviceInfo> InProcessCameraSystem::device(CameraObjectId id)
{
    for (auto& info : framework_.devices())
        if (info.id == id)
            return info;
    return std::nullopt;
}

std::vector<CameraObjectId> InProcessCameraSystem::devices()
{
    std::vector<CameraObjectId> ids;
    if (!client_)
        return ids;
    for (const auto& info : framework_.devices())
        ids.push_back(info.id);
    return ids;
}

std::optional<std::string> InProcessCameraSystem::deviceName(CameraObjectId id)
{
    if (const auto info = device(id))
        return info->name;
    return std::nullopt;
}

std::optional<std::string> InProcessCameraSystem::deviceUID(CameraObjectId id)
{
    if (const auto info = device(id))
        return info->uid;
    return std::nullopt;
}

std::vector<CameraObjectId> InProcessCameraSystem::streams(CameraObjectId id)
{
    std::vector<CameraObjectId> ids;
    if (const auto info = device(id))
        for (const auto& stream : info->streams)
            ids.push_back(stream.id);
    return ids;
}

bool InProcessCameraSystem::hasProperty(CameraObjectId object, const PropertyAddress& address)
{
    return client_ && framework_.describeProperty(object, address).has_value();
}

bool InProcessCameraSystem::isPropertySettable(CameraObjectId object, const PropertyAddress& address)
{
    const auto description = client_ ? framework_.describeProperty(object, address) : std::nullopt;
    return description && description->settable;
}

CameraStatus InProcessCameraSystem::getProperty(CameraObjectId object, const PropertyAddress& address, PropertyValue* value)
{
    return client_ ? framework_.getProperty(object, address, value) : CameraStatus::notRunning;
}

CameraStatus InProcessCameraSystem::setProperty(CameraObjectId object, const PropertyAddress& address,
    const PropertyValue& value)
{
    return client_ ? framework_.setProperty(object, address, value) : CameraStatus::notRunning;
}

std::shared_ptr<StreamBufferQueue> InProcessCameraSystem::copyBufferQueue(CameraObjectId stream, CameraStatus* status)
{
    auto result = [&](CameraStatus outcome, std::shared_ptr<StreamBufferQueue> queue) {
        if (status)
            *status = outcome;
        return queue;
    };
    if (!client_)
        return result(CameraStatus::notRunning, nullptr);
    {
        std::lock_guard lock(mutex_);
        if (const auto found = queues_.find(stream); found != queues_.end())
            return result(CameraStatus::ok, found->second);
    }
    std::optional<StreamDirection> direction;
    for (const auto& info : framework_.devices())
        for (const auto& candidate : info.streams)
            if (candidate.id == stream)
                direction = candidate.direction;
    if (!direction)
        return result(CameraStatus::badObject, nullptr);

    std::shared_ptr<StreamBufferQueue> queue;
    if (*direction == StreamDirection::sink) {
        int capacity = 1;
        const CameraStatus opened = framework_.openSinkQueue(client_, stream, &capacity);
        if (opened != CameraStatus::ok)
            return result(opened, nullptr);
        queue = std::make_shared<StreamBufferQueue>(capacity,
            [&framework = framework_, client = client_, stream](SampleBufferRef buffer, std::function<void()> taken) {
                return framework.enqueue(client, stream, std::move(buffer), std::move(taken)) == CameraStatus::ok;
            });
    } else {
        queue = std::make_shared<StreamBufferQueue>(sourceQueueCapacity_);
        auto reader = std::make_shared<SourceReader>(queue);
        framework_.addSourceOutput(stream, reader);
        std::lock_guard lock(mutex_);
        readers_[stream] = reader;
    }
    std::lock_guard lock(mutex_);
    queues_[stream] = queue;
    return result(CameraStatus::ok, queue);
}

CameraStatus InProcessCameraSystem::startStream(CameraObjectId, CameraObjectId stream)
{
    if (!client_)
        return CameraStatus::notRunning;
    const CameraStatus status = framework_.startStream(client_, stream);
    if (status == CameraStatus::ok) {
        std::lock_guard lock(mutex_);
        if (const auto reader = readers_.find(stream); reader != readers_.end())
            ++reader->second->starts_;
    }
    return status;
}

CameraStatus InProcessCameraSystem::stopStream(CameraObjectId, CameraObjectId stream)
{
    if (!client_)
        return CameraStatus::notRunning;
    {
        std::lock_guard lock(mutex_);
        if (const auto reader = readers_.find(stream); reader != readers_.end() && reader->second->starts_ > 0)
            --reader->second->starts_;
    }
    return framework_.stopStream(client_, stream);
}

std::optional<bool> InProcessCameraSystem::isStreamRunningSomewhere(CameraObjectId stream)
{
    if (!client_)
        return std::nullopt;
    return framework_.isStreamRunning(stream);
}

} // namespace lc::cmio
