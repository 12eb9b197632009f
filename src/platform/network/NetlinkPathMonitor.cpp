#include "platform/network/NetlinkPathMonitor.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lc {

std::unique_ptr<PathMonitor> PathMonitor::create()
{
    return std::make_unique<NetlinkPathMonitor>();
}

NetlinkPathMonitor::NetlinkPathMonitor() = default;

NetlinkPathMonitor::~NetlinkPathMonitor()
{
    stop();
}

bool NetlinkPathMonitor::start(UpdateHandler onUpdate)
{
    stop();
    socket_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (socket_ < 0) {
        LC_LOG_ERROR("[PathMonitor] cannot open a netlink socket: {}", std::strerror(errno));
        return false;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        LC_LOG_ERROR("[PathMonitor] cannot join the netlink groups: {}", std::strerror(errno));
        ::close(socket_);
        socket_ = -1;
        return false;
    }
    handler_ = std::make_shared<UpdateHandler>(std::move(onUpdate));
    notifier_ = std::make_unique<QSocketNotifier>(socket_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { readChanges(); });

    // The current path is the first update, as every watcher of the path expects one to start from.
    std::weak_ptr<UpdateHandler> first = handler_;
    MainQueue::async([first] {
        if (auto handler = first.lock())
            (*handler)();
    });
    return true;
}

void NetlinkPathMonitor::stop()
{
    notifier_.reset();
    handler_.reset();
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
}

void NetlinkPathMonitor::readChanges()
{
    bool changed = false;
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        const ssize_t received = ::recv(socket_, buffer, sizeof(buffer), 0);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            // The kernel dropped messages when we fell behind: the path did change.
            if (errno == ENOBUFS)
                changed = true;
            break;
        }
        if (received == 0)
            break;
        int remaining = static_cast<int>(received);
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, remaining);
             header = NLMSG_NEXT(header, remaining)) {
            switch (header->nlmsg_type) {
            case RTM_NEWLINK:
            case RTM_DELLINK:
            case RTM_NEWADDR:
            case RTM_DELADDR:
            case RTM_NEWROUTE:
            case RTM_DELROUTE:
                changed = true;
                break;
            default:
                break;
            }
        }
    }
    if (changed && handler_) {
        auto handler = handler_;
        (*handler)();
    }
}

} // namespace lc
