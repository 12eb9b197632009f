#include "platform/cmio/ExtensionProvider.h"

namespace lc::cmio {

ExtensionProvider::ExtensionProvider(ExtensionProviderSource* source, SerialQueue* clientQueue,
    DeviceAdmission admission)
    : source_(source), clientQueue_(clientQueue), admission_(std::move(admission))
{
}

std::optional<ExtensionError> ExtensionProvider::addDevice(std::shared_ptr<ExtensionDevice> device)
{
    if (!device || !device->source())
        return ExtensionError{ExtensionError::Code::invalidArgument, "a device needs a source"};
    std::function<void(const std::shared_ptr<ExtensionDevice>&)> added;
    {
        std::lock_guard lock(mutex_);
        for (const auto& present : devices_) {
            if (present->deviceID() == device->deviceID())
                return ExtensionError{ExtensionError::Code::alreadyPresent, "device id " + device->deviceID() + " is taken"};
            if (present->localizedName() == device->localizedName())
                return ExtensionError{ExtensionError::Code::alreadyPresent,
                    "a device named \"" + device->localizedName() + "\" is already published"};
        }
        if (admission_)
            if (auto refusal = admission_(*device))
                return refusal;
        devices_.push_back(device);
        added = deviceAdded_;
    }
    if (added)
        added(device);
    return std::nullopt;
}

std::vector<std::shared_ptr<ExtensionDevice>> ExtensionProvider::devices() const
{
    std::lock_guard lock(mutex_);
    return devices_;
}

void ExtensionProvider::setDeviceAddedHandler(std::function<void(const std::shared_ptr<ExtensionDevice>&)> handler)
{
    std::lock_guard lock(mutex_);
    deviceAdded_ = std::move(handler);
}

} // namespace lc::cmio
