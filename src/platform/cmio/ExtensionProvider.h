#pragma once

// A provider: its source, the devices it publishes, and the queue its sources are called on. The
// framework takes it over in ExtensionFramework::startService().

#include "platform/cmio/ExtensionDevice.h"
#include "platform/cmio/ExtensionProviderSource.h"
#include "platform/foundation/SerialQueue.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace lc::cmio {

class ExtensionProvider {
public:
    // Beyond the provider's own rules (no missing device, no second device with the same id or name,
    // since clients find devices by name), a rule of the framework it runs under.
    using DeviceAdmission = std::function<std::optional<ExtensionError>(const ExtensionDevice& device)>;

    // Without a client queue the framework calls the sources on a queue of its own.
    ExtensionProvider(ExtensionProviderSource* source, SerialQueue* clientQueue, DeviceAdmission admission = {});

    ExtensionProviderSource* source() const { return source_; }
    SerialQueue* clientQueue() const { return clientQueue_; }

    std::optional<ExtensionError> addDevice(std::shared_ptr<ExtensionDevice> device);
    std::vector<std::shared_ptr<ExtensionDevice>> devices() const;

    // The framework learns of devices added after the service started.
    void setDeviceAddedHandler(std::function<void(const std::shared_ptr<ExtensionDevice>&)> handler);

private:
    ExtensionProviderSource* source_;
    SerialQueue* clientQueue_;
    DeviceAdmission admission_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<ExtensionDevice>> devices_;
    std::function<void(const std::shared_ptr<ExtensionDevice>&)> deviceAdded_;
};

} // namespace lc::cmio
