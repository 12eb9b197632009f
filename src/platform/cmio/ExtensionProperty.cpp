#include "platform/cmio/ExtensionProperty.h"

#include <array>
#include <charconv>
#include <utility>

namespace lc::cmio {
namespace {

// Selectors of the standard properties, all in the global scope, element 0.
const std::array<std::pair<const ExtensionProperty*, FourCharCode>, 9> standardSelectors{{
    {&extensionProperty::providerManufacturer, makeFourCharCode("pmfr")},
    {&extensionProperty::deviceTransportType, makeFourCharCode("dtrn")},
    {&extensionProperty::deviceModel, makeFourCharCode("dmdl")},
    {&extensionProperty::streamActiveFormatIndex, makeFourCharCode("safi")},
    {&extensionProperty::streamFrameDuration, makeFourCharCode("sfrd")},
    {&extensionProperty::streamSinkBufferQueueSize, makeFourCharCode("sbqs")},
    {&extensionProperty::streamSinkBuffersRequiredForStartup, makeFourCharCode("sbrs")},
    {&extensionProperty::streamSinkBufferUnderrunCount, makeFourCharCode("sbuc")},
    {&extensionProperty::streamSinkEndOfData, makeFourCharCode("seod")},
}};

std::optional<PropertyAddress> customAddress(std::string_view name)
{
    // "4cc_" + selector + "_" + scope + "_" + element in four hex digits.
    if (name.size() != 18 || name.substr(0, 4) != "4cc_" || name[8] != '_' || name[13] != '_')
        return std::nullopt;
    const auto selector = fourCharCode(name.substr(4, 4));
    const auto scope = fourCharCode(name.substr(9, 4));
    std::uint32_t element = 0;
    const auto digits = name.substr(14, 4);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), element, 16);
    if (!selector || !scope || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return PropertyAddress{*selector, *scope, element};
}

} // namespace

ExtensionProperty extensionProperty::custom(std::string_view rawName)
{
    return ExtensionProperty(rawName);
}

std::optional<PropertyAddress> propertyAddress(const ExtensionProperty& name)
{
    for (const auto& [standard, selector] : standardSelectors)
        if (*standard == name)
            return PropertyAddress{selector, propertyScope::global, kPropertyElementMain};
    return customAddress(name);
}

std::string describe(const PropertyValue& value)
{
    struct Describe {
        std::string operator()(std::monostate) const { return "(none)"; }
        std::string operator()(std::int64_t number) const { return std::to_string(number); }
        std::string operator()(double number) const { return std::to_string(number); }
        std::string operator()(const std::string& text) const { return '"' + text + '"'; }
        std::string operator()(const MediaTime& time) const
        {
            return time.valid ? std::to_string(time.value) + "/" + std::to_string(time.timescale) : "invalid";
        }
    };
    return std::visit(Describe{}, value);
}

} // namespace lc::cmio
