#pragma once

// What a provider implements for each of its devices.

#include "platform/cmio/ExtensionError.h"
#include "platform/cmio/ExtensionProperties.h"

#include <optional>

namespace lc::cmio {

class ExtensionDeviceSource {
public:
    virtual ~ExtensionDeviceSource() = default;
    virtual PropertySet availableProperties() const = 0;
    virtual ExtensionProperties deviceProperties(const PropertySet& properties) = 0;
    virtual std::optional<ExtensionError> setDeviceProperties(const ExtensionProperties& properties) = 0;
};

} // namespace lc::cmio
