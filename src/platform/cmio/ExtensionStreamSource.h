#pragma once

// What a provider implements for each of its streams; the framework calls it on the provider's queue.

#include "platform/cmio/ExtensionClient.h"
#include "platform/cmio/ExtensionError.h"
#include "platform/cmio/ExtensionProperties.h"
#include "platform/cmio/StreamFormat.h"

#include <memory>
#include <optional>
#include <vector>

namespace lc::cmio {

class ExtensionStreamSource {
public:
    virtual ~ExtensionStreamSource() = default;
    virtual std::vector<StreamFormat> formats() const = 0;
    virtual PropertySet availableProperties() const = 0;
    virtual ExtensionProperties streamProperties(const PropertySet& properties) = 0;
    // Nothing on success.
    virtual std::optional<ExtensionError> setStreamProperties(const ExtensionProperties& properties) = 0;
    virtual bool authorizedToStartStream(const std::shared_ptr<const ExtensionClient>& client) = 0;
    virtual std::optional<ExtensionError> startStream() = 0;
    virtual std::optional<ExtensionError> stopStream() = 0;
};

} // namespace lc::cmio
