#include "app/mediaserver/FileBodyServer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lc {
namespace {

// The most one sendfile call is asked for; the library's loop asks again for the rest.
constexpr std::size_t kSpan = 8 * 1024 * 1024;
// How long a serving thread waits before it accepts again when this process has no descriptor left.
constexpr std::chrono::milliseconds kOutOfDescriptorsPause{10};

// Stands in for a file span in the library's sink: only its address is used, its bytes are never read
// or written (so it costs no memory).
char placeholder[kSpan];

bool isInPlaceholder(const char* ptr, std::size_t length)
{
    const std::less<const char*> before;
    return !before(ptr, placeholder) && before(ptr, placeholder + length);
}

int milliseconds(time_t seconds, time_t microseconds)
{
    return static_cast<int>(seconds * 1000 + microseconds / 1000);
}

void setTimeout(int sock, int option, time_t seconds, time_t microseconds)
{
    timeval value{};
    value.tv_sec = seconds;
    value.tv_usec = static_cast<suseconds_t>(microseconds);
    ::setsockopt(sock, SOL_SOCKET, option, &value, sizeof value);
}

// A peer that closes mid-body makes sendfile raise SIGPIPE (it has no MSG_NOSIGNAL): on the server's
// threads it stays blocked, and one that arrives is taken back.
void blockBrokenPipeSignal()
{
    static thread_local bool blocked = false;
    if (blocked)
        return;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    blocked = true;
}

void takeBackBrokenPipeSignal()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    const timespec now{};
    while (sigtimedwait(&set, nullptr, &now) == SIGPIPE) {
    }
}

} // namespace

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

namespace {

// What accept(2) reports for a connection that failed before it was taken, or for a lack of memory or
// descriptors that may pass: the listening socket itself is fine.
bool acceptMayWork(int error)
{
    switch (error) {
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
        return true;
    default:
        return false;
    }
}

// One connection's socket as the library reads and writes it, with the read buffer the library's
// line reader needs (it reads a byte at a time), kept across the connection's requests. The socket's
// own read and write timeouts bound every call, so a call goes to the socket without a poll first.
class ConnectionStream final : public httplib::Stream {
public:
    // `peer` is what accept(2) gave; `local` the listening socket's own address where it is a single one
    // (empty when it listens on every address, the connection's own then is asked of the kernel).
    ConnectionStream(int sock, int readTimeoutMs, int writeTimeoutMs, const SocketAddress& peer,
                     const SocketAddress& local)
        : sock_(sock), readTimeoutMs_(readTimeoutMs), writeTimeoutMs_(writeTimeoutMs), peer_(peer), local_(local)
    {
    }

    // The stream of the connection this thread serves, if it is one of ours.
    static ConnectionStream*& current()
    {
        static thread_local ConnectionStream* stream = nullptr;
        return stream;
    }

    bool is_readable() const override { return start_ < end_ || ready(POLLIN, readTimeoutMs_); }
    bool is_writable() const override { return ready(POLLOUT, writeTimeoutMs_); }

    ssize_t read(char* ptr, std::size_t size) override
    {
        if (start_ == end_) {
            if (size >= buffer_.size())
                return retried([&] { return ::recv(sock_, ptr, size, 0); });
            const ssize_t got = fill(0);
            if (got <= 0)
                return got;
        }
        const std::size_t taken = std::min(size, end_ - start_);
        std::memcpy(ptr, buffer_.data() + start_, taken);
        start_ += taken;
        return static_cast<ssize_t>(taken);
    }

    ssize_t write(const char* ptr, std::size_t size) override
    {
        if (!span_ || !isInPlaceholder(ptr, span_->length))
            return retried([&] { return ::send(sock_, ptr, size, MSG_NOSIGNAL); });
        const auto into = static_cast<std::size_t>(ptr - placeholder);
        auto offset = static_cast<off_t>(span_->offset + into);
        const ssize_t sent =
            retried([&] { return ::sendfile(sock_, span_->fd, &offset, std::min(size, span_->length - into)); });
        if (sent < 0 && errno == EPIPE)
            takeBackBrokenPipeSignal();
        return sent == 0 ? -1 : sent; // 0: the file ended before the span did
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { peer_.describe(ip, port); }

    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        if (local_.length > 0)
            return local_.describe(ip, port);
        const SocketAddress own = SocketAddress::ofSocket(sock_);
        own.describe(ip, port);
    }

    socket_t socket() const override { return sock_; }

    // Waits up to `timeoutMs` for the next request to begin; false when none comes, the peer is gone or
    // `stopEvent` becomes readable.
    bool awaitRequest(int timeoutMs, int stopEvent)
    {
        if (start_ < end_)
            return true;
        // Usually the request is there already, on a new connection always: it is taken without a wait.
        const ssize_t got = fill(MSG_DONTWAIT);
        if (got > 0)
            return true;
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        std::array<pollfd, 2> entries{pollfd{sock_, POLLIN, 0}, pollfd{stopEvent, POLLIN, 0}};
        int result;
        do
            result = ::poll(entries.data(), entries.size(), timeoutMs);
        while (result < 0 && errno == EINTR);
        return result > 0 && entries[1].revents == 0 && entries[0].revents != 0;
    }

    // Sends up to `wanted` bytes of the file from `offset` on through the library's sink, which counts
    // them; the bytes themselves go from the file to the socket in `write`.
    bool sendFromFile(httplib::DataSink& sink, int fd, std::uint64_t offset, std::size_t wanted)
    {
        span_ = FileSpan{std::min(wanted, kSpan), fd, offset};
        const bool sent = sink.write(placeholder, span_->length);
        span_.reset();
        return sent;
    }

private:
    struct FileSpan {
        std::size_t length;
        int fd;
        std::uint64_t offset;
    };

    // Reads what has come into the emptied buffer; what recv returns.
    ssize_t fill(int flags)
    {
        const ssize_t got = retried([&] { return ::recv(sock_, buffer_.data(), buffer_.size(), flags); });
        start_ = 0;
        end_ = got > 0 ? static_cast<std::size_t>(got) : 0;
        return got;
    }

    template <typename Call>
    static ssize_t retried(Call call)
    {
        ssize_t result;
        do
            result = call();
        while (result < 0 && errno == EINTR);
        return result;
    }

    bool ready(short events, int timeoutMs) const
    {
        pollfd entry{sock_, events, 0};
        int result;
        do
            result = ::poll(&entry, 1, timeoutMs);
        while (result < 0 && errno == EINTR);
        return result > 0;
    }

    int sock_;
    int readTimeoutMs_;
    int writeTimeoutMs_;
    SocketAddress peer_;
    SocketAddress local_;
    std::array<char, CPPHTTPLIB_RECV_BUFSIZ> buffer_{};
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    std::optional<FileSpan> span_;
};

// The way without a stream of ours: through a buffer.
bool copyFromFile(httplib::DataSink& sink, const ReadOnlyFile& file, std::uint64_t offset, std::size_t wanted)
{
    std::array<char, 64 * 1024> buffer;
    const ssize_t got = ::pread(file.fd(), buffer.data(), std::min(wanted, buffer.size()), static_cast<off_t>(offset));
    if (got <= 0)
        return false; // the file shrank or failed: the connection ends short
    return sink.write(buffer.data(), static_cast<std::size_t>(got));
}

} // namespace

ReadOnlyFile::ReadOnlyFile(const char* path) : fd_(::open(path, O_RDONLY | O_CLOEXEC))
{
    struct stat status {};
    if (fd_ >= 0 && ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode)) {
        length_ = static_cast<std::uint64_t>(status.st_size);
        return;
    }
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

FileBodyServer::FileBodyServer() : stopEvent_(::eventfd(0, EFD_CLOEXEC))
{
    // A connection's socket starts with the listening socket's options (Linux copies them when it takes
    // the connection in, before accept), so they are given to the listening socket as it is made rather
    // than to each connection: read and write timeouts that bound every call of the connection's stream
    // (as set before binding), and the headers sent as they are written, so that a short body following
    // them is not held back.
    set_tcp_nodelay(true);
    set_socket_options([this](socket_t sock) {
        httplib::default_socket_options(sock);
        setTimeout(sock, SO_RCVTIMEO, read_timeout_sec_, read_timeout_usec_);
        setTimeout(sock, SO_SNDTIMEO, write_timeout_sec_, write_timeout_usec_);
    });
}

FileBodyServer::~FileBodyServer()
{
    if (stopEvent_ >= 0)
        ::close(stopEvent_);
    const socket_t listening = svr_sock_.exchange(INVALID_SOCKET);
    if (listening != INVALID_SOCKET)
        ::close(listening);
}

void FileBodyServer::setFileBody(httplib::Response& res, std::shared_ptr<const ReadOnlyFile> file,
                                 std::uint64_t first, std::uint64_t count, const char* contentType)
{
    if (count == 0) {
        res.set_content(std::string(), contentType);
        return;
    }
    res.set_content_provider(static_cast<std::size_t>(count), contentType,
                             [file = std::move(file), first](std::size_t offset, std::size_t wanted,
                                                             httplib::DataSink& sink) {
                                 if (ConnectionStream* stream = ConnectionStream::current())
                                     return stream->sendFromFile(sink, file->fd(), first + offset, wanted);
                                 return copyFromFile(sink, *file, first + offset, wanted);
                             });
}

bool FileBodyServer::serve()
{
    const socket_t listening = svr_sock_;
    if (listening == INVALID_SOCKET || stopEvent_ < 0)
        return false;
    // Connections wait in the backlog while every thread serves one: the library's is very short.
    ::listen(listening, SOMAXCONN);
    // Bound to one address, that is every connection's own; bound to all of them, each is asked.
    SocketAddress local = SocketAddress::ofSocket(listening);
    if (local.isWildcard())
        local = {};
    // Threads whose wake-up finds the connection taken by another go back to waiting.
    ::fcntl(listening, F_SETFL, ::fcntl(listening, F_GETFL) | O_NONBLOCK);
    std::vector<std::thread> threads;
    for (unsigned count = CPPHTTPLIB_THREAD_POOL_COUNT; count > 0; --count)
        threads.emplace_back([this, listening, local] { acceptAndServe(listening, local); });
    for (std::thread& thread : threads)
        thread.join();
    ::close(svr_sock_.exchange(INVALID_SOCKET));
    return true;
}

void FileBodyServer::stopServing()
{
    if (stopEvent_ >= 0)
        ::eventfd_write(stopEvent_, 1);
}

// Each thread waits on an epoll set of its own in which the listening socket is exclusive: the kernel
// wakes the first of the waiting threads in the order they registered, not the one that waited
// longest. So a lone player's requests are all served by the same thread, whose stack and caches are
// warm, and more threads join in only as more connections are open at once; a thread taking turns
// with seven others doubled the processor time of a short request.
void FileBodyServer::acceptAndServe(int listening, const SocketAddress& local)
{
    blockBrokenPipeSignal();
    const int waiting = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event connection{};
    connection.events = EPOLLIN | EPOLLEXCLUSIVE;
    connection.data.fd = listening;
    epoll_event stop{};
    stop.events = EPOLLIN;
    stop.data.fd = stopEvent_;
    if (waiting < 0 || ::epoll_ctl(waiting, EPOLL_CTL_ADD, listening, &connection) != 0
        || ::epoll_ctl(waiting, EPOLL_CTL_ADD, stopEvent_, &stop) != 0) {
        if (waiting >= 0)
            ::close(waiting);
        return;
    }
    for (;;) {
        std::array<epoll_event, 2> events{};
        const int ready = ::epoll_wait(waiting, events.data(), events.size(), -1);
        if (ready < 0 && errno == EINTR)
            continue;
        const bool stopped = std::any_of(events.begin(), events.begin() + std::max(ready, 0),
                                         [this](const epoll_event& event) { return event.data.fd == stopEvent_; });
        if (ready <= 0 || stopped)
            break;
        SocketAddress peer;
        peer.length = sizeof peer.address;
        const int sock = ::accept4(listening, reinterpret_cast<sockaddr*>(&peer.address), &peer.length, SOCK_CLOEXEC);
        if (sock >= 0) {
            serveConnection(sock, peer, local);
            continue;
        }
        const int error = errno;
        if (error == EMFILE || error == ENFILE)
            std::this_thread::sleep_for(kOutOfDescriptorsPause);
        else if (error != EAGAIN && error != EWOULDBLOCK && !acceptMayWork(error))
            break; // the listening socket is broken
    }
    ::close(waiting);
}

// The library's own loop over a connection's requests, on a stream of ours.
void FileBodyServer::serveConnection(int sock, const SocketAddress& peer, const SocketAddress& local)
{
    ConnectionStream stream(sock, milliseconds(read_timeout_sec_, read_timeout_usec_),
                            milliseconds(write_timeout_sec_, write_timeout_usec_), peer, local);
    ConnectionStream::current() = &stream;
    for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
        if (!stream.awaitRequest(static_cast<int>(keep_alive_timeout_sec_ * 1000), stopEvent_))
            break;
        bool closed = false;
        if (!process_request(stream, left == 1, closed, {}) || closed)
            break;
    }
    ConnectionStream::current() = nullptr;
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

} // namespace lc
