#pragma once

// The provider of the camera extension: it publishes the virtual camera "Lumacaster 2 Camera" and the
// microphone device "Vexa Virtual Microphone", accepts every client and answers its manufacturer.

#include "camera-extension/AudioDeviceSource.h"
#include "camera-extension/cameraDeviceSource.h"
#include "platform/cmio/ExtensionProvider.h"

#include <memory>

namespace lc {

class VexaCameraProviderSource final : public cmio::ExtensionProviderSource {
public:
    static constexpr const char* kCameraName = "Lumacaster 2 Camera";
    static constexpr const char* kManufacturer = "Vexa Camera Manufacturer";

    // Without a client queue the framework calls the sources on its own queue. `admission` is the rule of
    // the framework the provider runs under; tests use it to refuse a device.
    explicit VexaCameraProviderSource(SerialQueue* clientQueue, cmio::ExtensionProvider::DeviceAdmission admission = {},
        const NamedImageLoader& loadImage = namedImage, cmio::HostClock& clock = cmio::HostClock::shared());

    std::shared_ptr<cmio::ExtensionProvider> provider;
    std::unique_ptr<cameraDeviceSource> deviceSource;

    std::optional<cmio::ExtensionError> connectClient(const cmio::ClientRef& client) override;
    void disconnectClient(const cmio::ClientRef& client) override;
    cmio::PropertySet availableProperties() const override;
    cmio::ExtensionProperties providerProperties(const cmio::PropertySet& properties) override;
    std::optional<cmio::ExtensionError> setProviderProperties(const cmio::ExtensionProperties& properties) override;

private:
    // Kept here: the provider only holds the device, and the device does not own its source.
    std::unique_ptr<AudioDeviceSource> audioDeviceSource_;
};

} // namespace lc
