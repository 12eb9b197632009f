#pragma once

// Properties of providers, devices and streams. A provider names its properties by text; clients address
// them by selector, scope and element. The standard properties have fixed addresses; a custom property is
// named "4cc_<selector>_<scope>_<element>" (four characters, four characters, four hex digits), so that
// "4cc_just_glob_0000" is selector 'just', scope 'glob', element 0.

#include "platform/cmio/FourCharCode.h"
#include "platform/cmio/MediaTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace lc::cmio {

using PropertyValue = std::variant<std::monostate, std::int64_t, double, std::string, MediaTime>;

struct PropertyAddress {
    FourCharCode selector = 0;
    FourCharCode scope = 0;
    std::uint32_t element = 0;

    bool operator==(const PropertyAddress&) const = default;
};

namespace propertyScope {
constexpr FourCharCode global = makeFourCharCode("glob");
}
constexpr std::uint32_t kPropertyElementMain = 0;

// A property's value as an answer gives it; read-only values cannot be written by clients.
struct PropertyState {
    PropertyValue value;
    bool readOnly = false;

    bool operator==(const PropertyState&) const = default;
};

using ExtensionProperty = std::string;

namespace extensionProperty {
inline const ExtensionProperty providerManufacturer = "providerManufacturer";
inline const ExtensionProperty deviceTransportType = "deviceTransportType";
inline const ExtensionProperty deviceModel = "deviceModel";
inline const ExtensionProperty streamActiveFormatIndex = "streamActiveFormatIndex";
inline const ExtensionProperty streamFrameDuration = "streamFrameDuration";
inline const ExtensionProperty streamSinkBufferQueueSize = "streamSinkBufferQueueSize";
inline const ExtensionProperty streamSinkBuffersRequiredForStartup = "streamSinkBuffersRequiredForStartup";
inline const ExtensionProperty streamSinkBufferUnderrunCount = "streamSinkBufferUnderrunCount";
inline const ExtensionProperty streamSinkEndOfData = "streamSinkEndOfData";

// A custom property from its raw name, as a provider declares it.
ExtensionProperty custom(std::string_view rawName);
} // namespace extensionProperty

// The address of a standard or custom property; nothing for a name that is neither.
std::optional<PropertyAddress> propertyAddress(const ExtensionProperty& name);

namespace transportType {
constexpr FourCharCode virtualDevice = makeFourCharCode("virt");
}

// Short text of a value for log lines.
std::string describe(const PropertyValue& value);

} // namespace lc::cmio
