#pragma once

// PathMonitor on a netlink route socket: link, address and route changes, read on the main thread.

#include "platform/network/PathMonitor.h"

#include <memory>

class QSocketNotifier;

namespace lc {

class NetlinkPathMonitor final : public PathMonitor {
public:
    NetlinkPathMonitor();
    ~NetlinkPathMonitor() override;
    bool start(UpdateHandler onUpdate) override;
    void stop() override;

private:
    void readChanges();

    int socket_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::shared_ptr<UpdateHandler> handler_;
};

} // namespace lc
