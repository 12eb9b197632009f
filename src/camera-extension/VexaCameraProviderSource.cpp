#include "camera-extension/VexaCameraProviderSource.h"

#include "platform/foundation/Log.h"

namespace lc {

using namespace cmio;

VexaCameraProviderSource::VexaCameraProviderSource(SerialQueue* clientQueue,
    ExtensionProvider::DeviceAdmission admission, const NamedImageLoader& loadImage, HostClock& clock)
{
    provider = std::make_shared<ExtensionProvider>(this, clientQueue, std::move(admission));
    deviceSource = std::make_unique<cameraDeviceSource>(kCameraName, loadImage, clock);

    if (auto error = provider->addDevice(deviceSource->extensionDevice()))
        LC_LOG_ERROR("[VexaCameraProviderSource] addDevice failed: {}", error->localizedDescription);
    else
        LC_LOG_INFO("[VexaCameraProviderSource] addDevice succeeded");

    audioDeviceSource_ = std::make_unique<AudioDeviceSource>();
    if (auto error = provider->addDevice(audioDeviceSource_->device))
        LC_LOG_ERROR("[VexaCameraProviderSource] add audio device failed: {}", error->localizedDescription);
    else
        LC_LOG_INFO("[VexaCameraProviderSource] add audio device succeeded");
}

std::optional<ExtensionError> VexaCameraProviderSource::connectClient(const ClientRef&)
{
    return std::nullopt;
}

void VexaCameraProviderSource::disconnectClient(const ClientRef&) {}

PropertySet VexaCameraProviderSource::availableProperties() const
{
    return {extensionProperty::providerManufacturer};
}

ExtensionProperties VexaCameraProviderSource::providerProperties(const PropertySet& properties)
{
    ExtensionProperties result;
    if (properties.count(extensionProperty::providerManufacturer))
        result.setValue(extensionProperty::providerManufacturer, std::string(kManufacturer));
    return result;
}

std::optional<ExtensionError> VexaCameraProviderSource::setProviderProperties(const ExtensionProperties&)
{
    return std::nullopt;
}

} // namespace lc
