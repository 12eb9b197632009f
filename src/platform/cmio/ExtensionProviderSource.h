#pragma once

// What a provider implements for itself: admitting clients and its own properties.

#include "platform/cmio/ExtensionClient.h"
#include "platform/cmio/ExtensionError.h"
#include "platform/cmio/ExtensionProperties.h"

#include <memory>
#include <optional>

namespace lc::cmio {

class ExtensionProviderSource {
public:
    virtual ~ExtensionProviderSource() = default;
    // Nothing when the client is accepted.
    virtual std::optional<ExtensionError> connectClient(const std::shared_ptr<const ExtensionClient>& client) = 0;
    virtual void disconnectClient(const std::shared_ptr<const ExtensionClient>& client) = 0;
    virtual PropertySet availableProperties() const = 0;
    virtual ExtensionProperties providerProperties(const PropertySet& properties) = 0;
    virtual std::optional<ExtensionError> setProviderProperties(const ExtensionProperties& properties) = 0;
};

} // namespace lc::cmio
