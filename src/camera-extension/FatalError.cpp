#include "camera-extension/FatalError.h"

#include "platform/foundation/Log.h"

#include <cstdlib>

namespace lc {

void fatalError(const std::string& message)
{
    LC_LOG_AT(spdlog::level::critical, "[CameraExtension] {}", message);
    Log::flush();
    std::abort();
}

} // namespace lc
