#include "platform/cmio/ExtensionProperties.h"

namespace lc::cmio {

std::optional<PropertyState> ExtensionProperties::state(const ExtensionProperty& name) const
{
    const auto found = dictionary_.find(name);
    if (found == dictionary_.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::int64_t> ExtensionProperties::integer(const ExtensionProperty& name) const
{
    const auto found = dictionary_.find(name);
    if (found == dictionary_.end())
        return std::nullopt;
    if (const auto* number = std::get_if<std::int64_t>(&found->second.value))
        return *number;
    return std::nullopt;
}

} // namespace lc::cmio
