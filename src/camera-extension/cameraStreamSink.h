#pragma once

// The camera's sink stream, into which the application writes frames; they are forwarded unchanged to the
// source stream (cameraDeviceSource runs the loop).

#include "platform/cmio/ExtensionDevice.h"
#include "platform/cmio/ExtensionFramework.h"
#include "platform/cmio/ExtensionStream.h"

#include <memory>
#include <mutex>
#include <string>

namespace lc {

class cameraStreamSink final : public cmio::ExtensionStreamSource {
public:
    static constexpr int kBufferQueueSize = 1;
    static constexpr int kBuffersRequiredForStartup = 1;

    cameraStreamSink(const std::string& localizedName, const std::string& streamID,
        std::shared_ptr<const cmio::StreamFormat> streamFormat, cmio::ExtensionDevice* device);

    std::shared_ptr<cmio::ExtensionStream> stream;

    std::vector<cmio::StreamFormat> formats() const override;
    cmio::PropertySet availableProperties() const override;
    cmio::ExtensionProperties streamProperties(const cmio::PropertySet& properties) override;
    std::optional<cmio::ExtensionError> setStreamProperties(const cmio::ExtensionProperties& properties) override;
    bool authorizedToStartStream(const cmio::ClientRef& client) override;
    std::optional<cmio::ExtensionError> startStream() override;
    std::optional<cmio::ExtensionError> stopStream() override;

    cmio::ClientRef recordedClient() const;
    std::int64_t storedActiveFormatIndex() const;

private:
    cmio::ExtensionDevice* device;
    std::shared_ptr<const cmio::StreamFormat> _streamFormat;
    mutable std::mutex mutex_;
    std::int64_t activeFormatIndex = 0;
    cmio::ClientRef client;
};

} // namespace lc
