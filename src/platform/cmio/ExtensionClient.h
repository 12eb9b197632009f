#pragma once

// A process connected to the framework (or a consumer of the published camera), as providers see it.

#include <sys/types.h>

#include <memory>
#include <string>

namespace lc::cmio {

struct ExtensionClient {
    std::string clientID; // unique for this run of the provider
    pid_t pid = 0;        // 0 when there is no process of ours to name (a PipeWire consumer)
    uid_t uid = 0;
    std::string name;     // for log lines: a process name or "pipewire node 42"
};

using ClientRef = std::shared_ptr<const ExtensionClient>;

} // namespace lc::cmio
