#pragma once

// Asks the host for configuration changes from a thread of its own, never from inside the property
// call that wanted the change (the host may call back into the driver while answering).

#include "platform/hal/HalDriverInterface.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace lc::loopback {

class ConfigurationRequests {
public:
    ConfigurationRequests() = default;
    ~ConfigurationRequests();
    ConfigurationRequests(const ConfigurationRequests&) = delete;
    ConfigurationRequests& operator=(const ConfigurationRequests&) = delete;

    // Hands `format` (a copy the host gets to keep until it performs or aborts the change) to the host.
    void request(const LCHalHostInterface* host, const LCHalStreamFormat& format);

private:
    struct Pending {
        const LCHalHostInterface* host;
        LCHalStreamFormat* format;
    };
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Pending> pending_;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace lc::loopback
