#include "camera-extension/VirtualDeviceProperties.h"

namespace lc {

using namespace cmio;

PropertySet virtualDevicePropertyNames()
{
    return {extensionProperty::deviceTransportType, extensionProperty::deviceModel};
}

ExtensionProperties virtualDeviceProperties(const PropertySet& requested, const char* model)
{
    ExtensionProperties result;
    if (requested.count(extensionProperty::deviceTransportType))
        result.setValue(extensionProperty::deviceTransportType, static_cast<std::int64_t>(transportType::virtualDevice));
    if (requested.count(extensionProperty::deviceModel))
        result.setValue(extensionProperty::deviceModel, std::string(model));
    return result;
}

} // namespace lc
