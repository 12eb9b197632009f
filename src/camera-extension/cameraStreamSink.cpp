#include "camera-extension/cameraStreamSink.h"

#include "camera-extension/cameraDeviceSource.h"
#include "camera-extension/cameraStreamSource.h"
#include "platform/foundation/Log.h"

namespace lc {

using namespace cmio;

cameraStreamSink::cameraStreamSink(const std::string& localizedName, const std::string& streamID,
    std::shared_ptr<const StreamFormat> streamFormat, ExtensionDevice* device)
    : device(device), _streamFormat(std::move(streamFormat))
{
    stream = ExtensionStream::make(localizedName, streamID, StreamDirection::sink, StreamClockType::hostTime, this);
}

std::vector<StreamFormat> cameraStreamSink::formats() const
{
    return {*_streamFormat};
}

PropertySet cameraStreamSink::availableProperties() const
{
    return {extensionProperty::streamActiveFormatIndex, extensionProperty::streamFrameDuration,
        extensionProperty::streamSinkBufferQueueSize, extensionProperty::streamSinkBuffersRequiredForStartup,
        extensionProperty::streamSinkBufferUnderrunCount, extensionProperty::streamSinkEndOfData};
}

ExtensionProperties cameraStreamSink::streamProperties(const PropertySet& properties)
{
    ExtensionProperties result;
    if (properties.count(extensionProperty::streamActiveFormatIndex))
        result.setActiveFormatIndex(0);
    if (properties.count(extensionProperty::streamFrameDuration))
        result.setFrameDuration(cameraDeviceSource::frameDuration());
    if (properties.count(extensionProperty::streamSinkBufferQueueSize))
        result.setValue(extensionProperty::streamSinkBufferQueueSize, std::int64_t{kBufferQueueSize});
    if (properties.count(extensionProperty::streamSinkBuffersRequiredForStartup))
        result.setValue(extensionProperty::streamSinkBuffersRequiredForStartup, std::int64_t{kBuffersRequiredForStartup});
    return result;
}

std::optional<ExtensionError> cameraStreamSink::setStreamProperties(const ExtensionProperties& properties)
{
    if (const auto index = properties.activeFormatIndex()) {
        std::lock_guard lock(mutex_);
        activeFormatIndex = *index;
        if (activeFormatIndex >= 1)
            LC_LOG_ERROR("[cameraStreamSink] Invalid index");
    }
    return std::nullopt;
}

bool cameraStreamSink::authorizedToStartStream(const ClientRef& newClient)
{
    std::lock_guard lock(mutex_);
    client = newClient;
    return true;
}

std::optional<ExtensionError> cameraStreamSink::startStream()
{
    auto& source = requireCameraDeviceSource(*device);
    ClientRef recorded = recordedClient();
    if (recorded)
        source.startStreamingSink(std::move(recorded));
    return std::nullopt;
}

std::optional<ExtensionError> cameraStreamSink::stopStream()
{
    requireCameraDeviceSource(*device).stopStreamingSink();
    return std::nullopt;
}

ClientRef cameraStreamSink::recordedClient() const
{
    std::lock_guard lock(mutex_);
    return client;
}

std::int64_t cameraStreamSink::storedActiveFormatIndex() const
{
    std::lock_guard lock(mutex_);
    return activeFormatIndex;
}

} // namespace lc
