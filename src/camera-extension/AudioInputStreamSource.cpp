#include "camera-extension/AudioInputStreamSource.h"

#include "camera-extension/FatalError.h"

namespace lc {

using namespace cmio;

AudioInputStreamSource::AudioInputStreamSource()
{
    AudioStreamDescription description;
    description.sampleRate = kSampleRate;
    description.formatId = audioFormat::linearPCM;
    description.signedInteger = true;
    description.packed = true;
    description.bytesPerPacket = 2;
    description.framesPerPacket = 1;
    description.bytesPerFrame = 2;
    description.channelsPerFrame = 1;
    description.bitsPerChannel = 16;
    const auto formatDescription = AudioFormatDescription::make(description);
    if (!formatDescription)
        fatalError("Failed to create audio format");
    const auto sampleDuration = MediaTime::make(1, static_cast<std::int32_t>(kSampleRate));
    format = StreamFormat{*formatDescription, sampleDuration, sampleDuration, {}};
    stream = ExtensionStream::make(kStreamName, makeUUIDString(), StreamDirection::source, StreamClockType::hostTime, this);
}

std::vector<StreamFormat> AudioInputStreamSource::formats() const
{
    return {format};
}

PropertySet AudioInputStreamSource::availableProperties() const
{
    return {extensionProperty::streamActiveFormatIndex, extensionProperty::streamFrameDuration};
}

ExtensionProperties AudioInputStreamSource::streamProperties(const PropertySet& properties)
{
    ExtensionProperties result;
    if (properties.count(extensionProperty::streamActiveFormatIndex)) {
        std::lock_guard lock(mutex_);
        result.setActiveFormatIndex(activeFormatIndex);
    }
    // The frame duration is listed but has no value.
    return result;
}

std::optional<ExtensionError> AudioInputStreamSource::setStreamProperties(const ExtensionProperties& properties)
{
    if (const auto index = properties.activeFormatIndex()) {
        std::lock_guard lock(mutex_);
        activeFormatIndex = *index;
    }
    return std::nullopt;
}

bool AudioInputStreamSource::authorizedToStartStream(const ClientRef&)
{
    return true;
}

std::optional<ExtensionError> AudioInputStreamSource::startStream()
{
    return std::nullopt;
}

std::optional<ExtensionError> AudioInputStreamSource::stopStream()
{
    return std::nullopt;
}

} // namespace lc
