#include "platform/cmio/ExtensionDevice.h"

#include <QUuid>

namespace lc::cmio {

std::string makeUUIDString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

std::shared_ptr<ExtensionDevice> ExtensionDevice::make(std::string localizedName, std::string deviceID,
    std::string legacyDeviceID, ExtensionDeviceSource* source)
{
    return std::shared_ptr<ExtensionDevice>(
        new ExtensionDevice(std::move(localizedName), std::move(deviceID), std::move(legacyDeviceID), source));
}

ExtensionDevice::ExtensionDevice(std::string localizedName, std::string deviceID, std::string legacyDeviceID,
    ExtensionDeviceSource* source)
    : localizedName_(std::move(localizedName)), deviceID_(std::move(deviceID)),
      legacyDeviceID_(std::move(legacyDeviceID)), source_(source)
{
}

std::optional<ExtensionError> ExtensionDevice::addStream(std::shared_ptr<ExtensionStream> stream)
{
    if (!stream || !stream->source())
        return ExtensionError{ExtensionError::Code::invalidArgument, "a stream needs a source"};
    std::lock_guard lock(mutex_);
    for (const auto& present : streams_)
        if (present == stream || present->streamID() == stream->streamID())
            return ExtensionError{ExtensionError::Code::alreadyPresent,
                "stream " + stream->streamID() + " is already on device " + localizedName_};
    streams_.push_back(std::move(stream));
    return std::nullopt;
}

std::vector<std::shared_ptr<ExtensionStream>> ExtensionDevice::streams() const
{
    std::lock_guard lock(mutex_);
    return streams_;
}

} // namespace lc::cmio
