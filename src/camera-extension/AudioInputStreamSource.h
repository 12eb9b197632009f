#pragma once

// The stream "VexaAudioInput" of the extension's microphone device: 48 kHz, 16-bit mono, and it never
// delivers a sample.

#include "platform/cmio/ExtensionDevice.h"
#include "platform/cmio/ExtensionStream.h"

#include <memory>
#include <mutex>

namespace lc {

class AudioInputStreamSource final : public cmio::ExtensionStreamSource {
public:
    static constexpr const char* kStreamName = "VexaAudioInput";
    static constexpr double kSampleRate = 48000;

    AudioInputStreamSource();

    std::shared_ptr<cmio::ExtensionStream> stream;
    cmio::StreamFormat format;
    // Not owning: the device owns this source's stream.
    cmio::ExtensionDevice* device = nullptr;

    std::vector<cmio::StreamFormat> formats() const override;
    cmio::PropertySet availableProperties() const override;
    cmio::ExtensionProperties streamProperties(const cmio::PropertySet& properties) override;
    std::optional<cmio::ExtensionError> setStreamProperties(const cmio::ExtensionProperties& properties) override;
    bool authorizedToStartStream(const cmio::ClientRef& client) override;
    std::optional<cmio::ExtensionError> startStream() override;
    std::optional<cmio::ExtensionError> stopStream() override;

private:
    mutable std::mutex mutex_;
    std::int64_t activeFormatIndex = 0;
};

} // namespace lc
