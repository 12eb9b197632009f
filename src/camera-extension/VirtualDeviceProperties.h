#pragma once

// What the extension's devices answer about themselves: a virtual transport and their model.

#include "platform/cmio/ExtensionProperties.h"

namespace lc {

cmio::PropertySet virtualDevicePropertyNames();
cmio::ExtensionProperties virtualDeviceProperties(const cmio::PropertySet& requested, const char* model);

} // namespace lc
