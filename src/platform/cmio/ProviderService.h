#pragma once

// Serves a provider's framework to other processes over the camera socket: each connection is a client of
// the framework, its requests are property reads and writes, sink starts and stops and frames (memfd
// blocks it sends once and then names by number). Connections from other users are refused. A connection
// that goes away, cleanly or not, leaves the framework as a disconnecting client does, so whatever it had
// running is stopped.

#include "platform/cmio/ExtensionFramework.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lc::cmio {

class ProviderService {
public:
    // Blocks one connection may have mapped at once, and their total size.
    static constexpr int kMaxBlocksPerClient = 32;
    static constexpr std::uint64_t kMaxMappedBytesPerClient = 1ull << 30;

    ProviderService(ExtensionFramework& framework, QString socketPath, QString lockPath);
    ~ProviderService();
    ProviderService(const ProviderService&) = delete;
    ProviderService& operator=(const ProviderService&) = delete;

    // Listens on the socket; false (and `error`) when the socket cannot be made or another provider runs.
    bool start(QString* error);
    void stop();

    const QString& socketPath() const { return socketPath_; }
    int connectedClients() const;
    std::uint64_t refusedConnections() const { return refused_.load(); }

private:
    class Session;
    void run();
    void acceptConnections();
    void wake();

    ExtensionFramework& framework_;
    const QString socketPath_;
    const QString lockPath_;
    int listenFd_ = -1;
    int lockFd_ = -1;
    int wakeFd_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> refused_{0};
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Session>> sessions_;
    std::thread thread_;
};

} // namespace lc::cmio
