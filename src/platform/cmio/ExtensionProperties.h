#pragma once

// The property values a provider, device or stream answers with, or that a client writes: a dictionary
// from property name to state, with typed access to the standard properties.

#include "platform/cmio/ExtensionProperty.h"

#include <map>
#include <optional>
#include <set>
#include <string>

namespace lc::cmio {

using PropertySet = std::set<ExtensionProperty>;

class ExtensionProperties {
public:
    const std::map<ExtensionProperty, PropertyState>& dictionary() const { return dictionary_; }
    void setState(const ExtensionProperty& name, PropertyState state) { dictionary_[name] = std::move(state); }
    void setValue(const ExtensionProperty& name, PropertyValue value) { dictionary_[name] = {std::move(value), false}; }
    std::optional<PropertyState> state(const ExtensionProperty& name) const;

    std::optional<std::int64_t> activeFormatIndex() const { return integer(extensionProperty::streamActiveFormatIndex); }
    void setActiveFormatIndex(std::int64_t index) { setValue(extensionProperty::streamActiveFormatIndex, index); }
    void setFrameDuration(const MediaTime& duration) { setValue(extensionProperty::streamFrameDuration, duration); }
    std::optional<std::int64_t> integer(const ExtensionProperty& name) const;

private:
    std::map<ExtensionProperty, PropertyState> dictionary_;
};

} // namespace lc::cmio
