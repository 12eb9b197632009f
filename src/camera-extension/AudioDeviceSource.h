#pragma once

// The extension's microphone device "Vexa Virtual Microphone". It is published with its stream and never
// delivers samples; the board's sound reaches meeting programs through the virtual audio devices instead.

#include "camera-extension/AudioInputStreamSource.h"
#include "platform/cmio/ExtensionDevice.h"

#include <memory>

namespace lc {

class AudioDeviceSource final : public cmio::ExtensionDeviceSource {
public:
    static constexpr const char* kDeviceName = "Vexa Virtual Microphone";
    static constexpr const char* kModel = "Vexa Mic";

    AudioDeviceSource();

    std::shared_ptr<cmio::ExtensionDevice> device;
    std::unique_ptr<AudioInputStreamSource> streamSource;

    cmio::PropertySet availableProperties() const override;
    cmio::ExtensionProperties deviceProperties(const cmio::PropertySet& properties) override;
    std::optional<cmio::ExtensionError> setDeviceProperties(const cmio::ExtensionProperties& properties) override;
};

} // namespace lc
