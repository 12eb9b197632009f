#pragma once

// What FileBodyServer's threads share about one connection: its addresses, the bytes that came before a
// serving thread took it, and the stream on which the library reads its requests and writes its answers
// (a file span goes from the page cache to the socket with sendfile(2)). Only FileBodyServer uses it.

#include "app/mediaserver/FileBodyServer.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace lc {

// The most one sendfile call is asked for; the library's loop asks again for the rest.
inline constexpr std::size_t kFileSpanBytes = 8 * 1024 * 1024;

inline int milliseconds(time_t seconds, time_t microseconds)
{
    return static_cast<int>(seconds * 1000 + microseconds / 1000);
}

// A peer that closes mid-body makes sendfile raise SIGPIPE (it has no MSG_NOSIGNAL): on the server's
// threads it stays blocked, and one that arrives is taken back.
void blockBrokenPipeSignal();

struct SocketAddress {
    sockaddr_storage address{};
    socklen_t length = 0;

    static SocketAddress ofSocket(int sock)
    {
        SocketAddress own;
        own.length = sizeof own.address;
        if (::getsockname(sock, reinterpret_cast<sockaddr*>(&own.address), &own.length) != 0)
            own.length = 0;
        return own;
    }

    // Whether it stands for every address of this computer (0.0.0.0 or ::).
    bool isWildcard() const
    {
        if (address.ss_family == AF_INET)
            return reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr == htonl(INADDR_ANY);
        if (address.ss_family == AF_INET6)
            return IN6_IS_ADDR_UNSPECIFIED(&reinterpret_cast<const sockaddr_in6&>(address).sin6_addr);
        return true;
    }

    void describe(std::string& ip, int& port) const
    {
        if (length == 0)
            return;
        std::array<char, NI_MAXHOST> host{};
        if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host.data(), host.size(), nullptr, 0,
                        NI_NUMERICHOST)
            == 0)
            ip = host.data();
        if (address.ss_family == AF_INET)
            port = ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
        else if (address.ss_family == AF_INET6)
            port = ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    }
};

struct FileBodyServer::Connection {
    Connection(int socket, const SocketAddress& address, std::size_t requests)
        : sock(socket), peer(address), requestsLeft(requests)
    {
    }
    ~Connection()
    {
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const int sock;
    const SocketAddress peer;
    // What has come and the library has not read yet: the head of the next request, at least its start.
    std::string pending;
    std::size_t requestsLeft;
    // When it is closed unless its next request has come whole.
    std::chrono::steady_clock::time_point deadline;
};

// One connection's socket as the library reads and writes it, reading first what the connection holds
// already (the library's line reader reads a byte at a time). The socket does not block: a call goes to
// it without a poll first, and only one that finds it not ready waits for it, at most the read or write
// timeout, after the hook set with setBeforeWaiting() has run (once).
class ConnectionStream final : public httplib::Stream {
public:
    // `local` is the listening socket's own address where it is a single one (empty when it listens on
    // every address, the connection's own then is asked of the kernel).
    ConnectionStream(FileBodyServer::Connection& connection, int readTimeoutMs, int writeTimeoutMs,
                     const SocketAddress& local)
        : connection_(connection), sock_(connection.sock), readTimeoutMs_(readTimeoutMs),
          writeTimeoutMs_(writeTimeoutMs), local_(local)
    {
    }
    // What the library left unread stays with the connection.
    ~ConnectionStream() override { connection_.pending.erase(0, start_); }

    // The stream of the connection this thread serves, if it is one of ours.
    static ConnectionStream*& current()
    {
        static thread_local ConnectionStream* stream = nullptr;
        return stream;
    }

    bool is_readable() const override { return start_ < pending().size() || ready(POLLIN, readTimeoutMs_); }
    bool is_writable() const override { return ready(POLLOUT, writeTimeoutMs_); }

    ssize_t read(char* ptr, std::size_t size) override
    {
        std::string& buffer = connection_.pending;
        if (start_ == buffer.size()) {
            buffer.clear();
            start_ = 0;
            if (size >= CPPHTTPLIB_RECV_BUFSIZ)
                return whenReady(POLLIN, readTimeoutMs_, [&] { return ::recv(sock_, ptr, size, 0); });
            buffer.resize(CPPHTTPLIB_RECV_BUFSIZ);
            const ssize_t got =
                whenReady(POLLIN, readTimeoutMs_, [&] { return ::recv(sock_, buffer.data(), buffer.size(), 0); });
            buffer.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
            if (got <= 0)
                return got;
        }
        const std::size_t taken = std::min(size, buffer.size() - start_);
        std::memcpy(ptr, buffer.data() + start_, taken);
        start_ += taken;
        return static_cast<ssize_t>(taken);
    }

    ssize_t write(const char* ptr, std::size_t size) override;

    void get_remote_ip_and_port(std::string& ip, int& port) const override { connection_.peer.describe(ip, port); }

    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        if (local_.length > 0)
            return local_.describe(ip, port);
        const SocketAddress own = SocketAddress::ofSocket(sock_);
        own.describe(ip, port);
    }

    socket_t socket() const override { return sock_; }

    // Forgets what the library has read, before the next request.
    void dropRead()
    {
        connection_.pending.erase(0, start_);
        start_ = 0;
    }

    // Runs `hook` before this stream first waits for its socket, or at beforeWaiting().
    void setBeforeWaiting(std::function<void()> hook) { beforeWaiting_ = std::move(hook); }
    void beforeWaiting() const
    {
        if (beforeWaiting_)
            std::exchange(beforeWaiting_, nullptr)();
    }

    // Sends up to `wanted` bytes of the file from `offset` on through the library's sink, which counts
    // them; the bytes themselves go from the file to the socket in `write`.
    bool sendFromFile(httplib::DataSink& sink, int fd, std::uint64_t offset, std::size_t wanted);

private:
    struct FileSpan {
        std::size_t length;
        int fd;
        std::uint64_t offset;
    };

    const std::string& pending() const { return connection_.pending; }

    // `call` again while it is interrupted, and once the socket is ready when it would have blocked; -1
    // with EAGAIN when the socket stayed not ready for `timeoutMs`.
    template <typename Call>
    ssize_t whenReady(short events, int timeoutMs, Call call) const
    {
        for (;;) {
            const ssize_t result = call();
            if (result >= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
                return result;
            if (errno != EINTR && !ready(events, timeoutMs)) {
                errno = EAGAIN;
                return -1;
            }
        }
    }

    bool ready(short events, int timeoutMs) const
    {
        pollfd entry{sock_, events, 0};
        int result;
        do
            result = ::poll(&entry, 1, 0);
        while (result < 0 && errno == EINTR);
        if (result != 0 || timeoutMs <= 0)
            return result > 0;
        beforeWaiting();
        do
            result = ::poll(&entry, 1, timeoutMs);
        while (result < 0 && errno == EINTR);
        return result > 0;
    }

    FileBodyServer::Connection& connection_;
    int sock_;
    int readTimeoutMs_;
    int writeTimeoutMs_;
    SocketAddress local_;
    std::size_t start_ = 0;
    std::optional<FileSpan> span_;
    mutable std::function<void()> beforeWaiting_;
};

} // namespace lc
