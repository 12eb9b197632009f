#pragma once

// A loopback port that never answers a connection attempt: it listens with a full accept queue, so the
// system drops every new SYN and the caller's attempt stays pending until its own time-out.

#include <QtGlobal>

#include <vector>

namespace lc::test {

class SilentPeer {
public:
    SilentPeer();
    ~SilentPeer();
    SilentPeer(const SilentPeer&) = delete;
    SilentPeer& operator=(const SilentPeer&) = delete;

    bool isReady() const { return ready_; }
    quint16 port() const { return port_; }

private:
    int listener_ = -1;
    std::vector<int> fillers_;
    quint16 port_ = 0;
    bool ready_ = false;
};

} // namespace lc::test
