#include "camera-extension/AudioDeviceSource.h"

#include "camera-extension/VirtualDeviceProperties.h"
#include "platform/foundation/Log.h"

namespace lc {

using namespace cmio;

AudioDeviceSource::AudioDeviceSource()
{
    streamSource = std::make_unique<AudioInputStreamSource>();
    const std::string uuid = makeUUIDString();
    device = ExtensionDevice::make(kDeviceName, uuid, uuid, this);
    streamSource->device = device.get();
    if (auto error = device->addStream(streamSource->stream))
        LC_LOG_INFO("[AudioDeviceSource] Failed to add audio stream: {}", error->localizedDescription);
}

PropertySet AudioDeviceSource::availableProperties() const
{
    return virtualDevicePropertyNames();
}

ExtensionProperties AudioDeviceSource::deviceProperties(const PropertySet& properties)
{
    return virtualDeviceProperties(properties, kModel);
}

std::optional<ExtensionError> AudioDeviceSource::setDeviceProperties(const ExtensionProperties&)
{
    return std::nullopt;
}

} // namespace lc
