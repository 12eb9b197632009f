#pragma once

// Why a provider, device or stream refused something; carried back to the framework and to clients.

#include <string>

namespace lc::cmio {

struct ExtensionError {
    enum class Code {
        invalidArgument,
        alreadyPresent,
        refused,
        notRunning,
        clientGone,
        unsupported,
    };
    Code code = Code::refused;
    std::string localizedDescription;
};

} // namespace lc::cmio
