#pragma once

// A device of a provider: a name, ids and its streams in the order they were added.

#include "platform/cmio/ExtensionDeviceSource.h"
#include "platform/cmio/ExtensionStream.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lc::cmio {

class ExtensionDevice {
public:
    static std::shared_ptr<ExtensionDevice> make(std::string localizedName, std::string deviceID,
        std::string legacyDeviceID, ExtensionDeviceSource* source);

    const std::string& localizedName() const { return localizedName_; }
    const std::string& deviceID() const { return deviceID_; }
    const std::string& legacyDeviceID() const { return legacyDeviceID_; }
    ExtensionDeviceSource* source() const { return source_; }

    // Refuses a missing stream and one already added.
    std::optional<ExtensionError> addStream(std::shared_ptr<ExtensionStream> stream);
    std::vector<std::shared_ptr<ExtensionStream>> streams() const;

private:
    ExtensionDevice(std::string localizedName, std::string deviceID, std::string legacyDeviceID,
        ExtensionDeviceSource* source);

    std::string localizedName_;
    std::string deviceID_;
    std::string legacyDeviceID_;
    ExtensionDeviceSource* source_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<ExtensionStream>> streams_;
};

// A fresh random id in the usual 8-4-4-4-12 text form, upper case.
std::string makeUUIDString();

} // namespace lc::cmio
