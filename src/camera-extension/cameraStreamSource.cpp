#include "camera-extension/cameraStreamSource.h"

#include "camera-extension/FatalError.h"
#include "camera-extension/cameraDeviceSource.h"
#include "platform/foundation/Log.h"

#include <cstdio>
#include <typeinfo>

namespace lc {

using namespace cmio;

cameraDeviceSource& requireCameraDeviceSource(ExtensionDevice& device)
{
    auto* source = dynamic_cast<cameraDeviceSource*>(device.source());
    if (!source) {
        char address[32];
        std::snprintf(address, sizeof address, "%p", static_cast<void*>(device.source()));
        fatalError(std::string("Unexpected source type ")
            + (device.source() ? typeid(*device.source()).name() : "(none)") + " at " + address);
    }
    return *source;
}

const ExtensionProperty& cameraStreamSource::customProperty()
{
    static const ExtensionProperty property = extensionProperty::custom(kCustomPropertyName);
    return property;
}

cameraStreamSource::cameraStreamSource(const std::string& localizedName, const std::string& streamID,
    std::shared_ptr<const StreamFormat> streamFormat, ExtensionDevice* device)
    : device(device), _streamFormat(std::move(streamFormat))
{
    stream = ExtensionStream::make(localizedName, streamID, StreamDirection::source, StreamClockType::hostTime, this);
}

std::vector<StreamFormat> cameraStreamSource::formats() const
{
    return {*_streamFormat};
}

PropertySet cameraStreamSource::availableProperties() const
{
    return {extensionProperty::streamActiveFormatIndex, extensionProperty::streamFrameDuration, customProperty()};
}

ExtensionProperties cameraStreamSource::streamProperties(const PropertySet& properties)
{
    ExtensionProperties result;
    if (properties.count(extensionProperty::streamActiveFormatIndex))
        result.setActiveFormatIndex(0);
    if (properties.count(extensionProperty::streamFrameDuration))
        result.setFrameDuration(cameraDeviceSource::frameDuration());
    if (properties.count(customProperty())) {
        std::lock_guard lock(mutex_);
        result.setValue(customProperty(), just);
    }
    return result;
}

std::optional<ExtensionError> cameraStreamSource::setStreamProperties(const ExtensionProperties& properties)
{
    std::lock_guard lock(mutex_);
    if (const auto index = properties.activeFormatIndex()) {
        activeFormatIndex = *index;
        if (activeFormatIndex >= 1)
            LC_LOG_ERROR("[cameraStreamSource] Invalid index");
    }
    if (properties.dictionary().empty())
        return std::nullopt;
    const auto state = properties.state(customProperty());
    if (!state)
        return std::nullopt;
    const auto* text = std::get_if<std::string>(&state->value);
    if (!text)
        return std::nullopt;
    just = *text;
    // The count at the moment of the write: the written text only triggers it.
    if (auto* source = dynamic_cast<cameraDeviceSource*>(device->source()))
        just = kClientCountPrefix + std::to_string(source->streamingCounter());
    return std::nullopt;
}

bool cameraStreamSource::authorizedToStartStream(const ClientRef&)
{
    return true;
}

std::optional<ExtensionError> cameraStreamSource::startStream()
{
    requireCameraDeviceSource(*device).startStreaming();
    return std::nullopt;
}

std::optional<ExtensionError> cameraStreamSource::stopStream()
{
    requireCameraDeviceSource(*device).stopStreaming();
    return std::nullopt;
}

std::int64_t cameraStreamSource::storedActiveFormatIndex() const
{
    std::lock_guard lock(mutex_);
    return activeFormatIndex;
}

} // namespace lc
