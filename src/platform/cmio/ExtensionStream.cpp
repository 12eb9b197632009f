#include "platform/cmio/ExtensionStream.h"

namespace lc::cmio {

std::shared_ptr<ExtensionStream> ExtensionStream::make(std::string localizedName, std::string streamID,
    StreamDirection direction, StreamClockType clockType, ExtensionStreamSource* source)
{
    return std::shared_ptr<ExtensionStream>(
        new ExtensionStream(std::move(localizedName), std::move(streamID), direction, clockType, source));
}

ExtensionStream::ExtensionStream(std::string localizedName, std::string streamID, StreamDirection direction,
    StreamClockType clockType, ExtensionStreamSource* source)
    : localizedName_(std::move(localizedName)), streamID_(std::move(streamID)), direction_(direction),
      clockType_(clockType), source_(source)
{
}

void ExtensionStream::attachHost(std::weak_ptr<ExtensionHost> host)
{
    std::lock_guard lock(mutex_);
    host_ = std::move(host);
}

std::shared_ptr<ExtensionHost> ExtensionStream::host() const
{
    std::lock_guard lock(mutex_);
    return host_.lock();
}

void ExtensionStream::sendSampleBuffer(SampleBufferRef buffer, std::uint32_t discontinuity,
    std::uint64_t hostTimeInNanoseconds)
{
    if (!buffer)
        return;
    if (auto attached = host())
        attached->streamDidSend(*this, std::move(buffer), discontinuity, hostTimeInNanoseconds);
}

void ExtensionStream::consumeSampleBufferFromClient(std::shared_ptr<const ExtensionClient> client,
    ConsumeCompletion completion)
{
    if (auto attached = host()) {
        attached->consumeSampleBuffer(*this, std::move(client), std::move(completion));
        return;
    }
    completion(nullptr, 0, 0, false, ExtensionError{ExtensionError::Code::notRunning, "the service is not running"});
}

void ExtensionStream::notifyScheduledOutputChanged(const ScheduledOutput& output)
{
    if (auto attached = host())
        attached->scheduledOutputChanged(*this, output);
}

} // namespace lc::cmio
