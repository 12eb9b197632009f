#pragma once

// The camera's source stream, which meeting programs read, and the client-count property: writing any
// text to "4cc_just_glob_0000" makes it read "sc=" and the number of source starts not yet stopped.

#include "platform/cmio/ExtensionDevice.h"
#include "platform/cmio/ExtensionStream.h"

#include <memory>
#include <mutex>
#include <string>

namespace lc {

class cameraDeviceSource;

class cameraStreamSource final : public cmio::ExtensionStreamSource {
public:
    static constexpr const char* kCustomPropertyName = "4cc_just_glob_0000";
    static constexpr const char* kInitialPropertyValue = "toto";
    static constexpr const char* kClientCountPrefix = "sc=";

    // The custom property, made on first use.
    static const cmio::ExtensionProperty& customProperty();

    cameraStreamSource(const std::string& localizedName, const std::string& streamID,
        std::shared_ptr<const cmio::StreamFormat> streamFormat, cmio::ExtensionDevice* device);

    std::shared_ptr<cmio::ExtensionStream> stream;

    std::vector<cmio::StreamFormat> formats() const override;
    cmio::PropertySet availableProperties() const override;
    cmio::ExtensionProperties streamProperties(const cmio::PropertySet& properties) override;
    std::optional<cmio::ExtensionError> setStreamProperties(const cmio::ExtensionProperties& properties) override;
    bool authorizedToStartStream(const cmio::ClientRef& client) override;
    std::optional<cmio::ExtensionError> startStream() override;
    std::optional<cmio::ExtensionError> stopStream() override;

    std::int64_t storedActiveFormatIndex() const;

private:
    cmio::ExtensionDevice* device;
    std::shared_ptr<const cmio::StreamFormat> _streamFormat;
    mutable std::mutex mutex_;
    std::int64_t activeFormatIndex = 0;
    std::string just = kInitialPropertyValue;
};

// The camera's device source, or the end of the process: streams are only ever built on a camera device.
cameraDeviceSource& requireCameraDeviceSource(cmio::ExtensionDevice& device);

} // namespace lc
