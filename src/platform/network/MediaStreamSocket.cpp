#include "platform/network/MediaStreamSocket.h"

#include "platform/foundation/Log.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/time.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lc {
namespace {

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Fills `address` from a numeric address text; false for names and malformed text.
bool parseAddress(const QString& host, quint16 port, sockaddr_storage& address, socklen_t& length)
{
    const QByteArray text = host.toLatin1();
    std::memset(&address, 0, sizeof(address));
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    if (inet_pton(AF_INET, text.constData(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        length = sizeof(sockaddr_in);
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (inet_pton(AF_INET6, text.constData(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

} // namespace

MediaStreamSocket::MediaStreamSocket() = default;

MediaStreamSocket::~MediaStreamSocket()
{
    close();
    if (attempt_.joinable()) {
        if (attempt_.get_id() == std::this_thread::get_id())
            attempt_.detach();
        else
            attempt_.join();
    }
    if (fd_ >= 0)
        ::close(fd_);
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

void MediaStreamSocket::connect(const QString& host, quint16 port, std::chrono::milliseconds timeout,
                                ConnectHandler handler)
{
    std::lock_guard lock(mutex_);
    if (state_ != State::idle)
        return;
    state_ = State::connecting;
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    attempt_ = std::thread([this, host, port, timeout, handler = std::move(handler)]() mutable {
        run(host, port, timeout, std::move(handler));
    });
}

void MediaStreamSocket::run(QString host, quint16 port, std::chrono::milliseconds timeout, ConnectHandler handler)
{
    QString error;
    int fd = -1;
    sockaddr_storage address{};
    socklen_t length = 0;
    if (!parseAddress(host, port, address, length)) {
        error = QStringLiteral("not a numeric address: %1").arg(host);
    } else {
        fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            error = errorText(errno);
    }
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        if (errno != EINPROGRESS) {
            error = errorText(errno);
        } else {
            pollfd waits[2] = {{fd, POLLOUT, 0}, {wakeFd_, POLLIN, 0}};
            int ready = 0;
            do
                ready = ::poll(waits, 2, static_cast<int>(timeout.count()));
            while (ready < 0 && errno == EINTR);
            if (ready == 0) {
                error = QStringLiteral("Connection timed out");
            } else if (waits[1].revents != 0) {
                error = QStringLiteral("closed while connecting");
            } else {
                int socketError = 0;
                socklen_t size = sizeof(socketError);
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &socketError, &size);
                if (socketError != 0)
                    error = errorText(socketError);
            }
        }
    }
    if (fd >= 0 && error.isEmpty()) {
        // Writes block from here on: the writer waits for the board rather than dropping packets, but
        // not for ever: a board that reads nothing for the write time-out has gone.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        const auto limit = std::chrono::duration_cast<std::chrono::microseconds>(writeTimeout_);
        timeval sendLimit{static_cast<time_t>(limit.count() / 1000000), static_cast<suseconds_t>(limit.count() % 1000000)};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof(sendLimit));
        const int noDelay = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
    }
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::closed) {
            if (error.isEmpty())
                error = QStringLiteral("closed while connecting");
        } else if (error.isEmpty()) {
            fd_ = fd;
            fd = -1;
            state_ = State::connected;
        } else {
            state_ = State::failed;
        }
        changed_.notify_all();
    }
    if (fd >= 0)
        ::close(fd);
    if (handler)
        handler(error);
}

bool MediaStreamSocket::write(const QByteArray& bytes)
{
    int fd = -1;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return state_ != State::connecting; });
        if (state_ != State::connected)
            return false;
        fd = fd_;
    }
    // One writer at a time, so that packets from two threads never interleave.
    std::lock_guard writing(writeMutex_);
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t sent = ::send(fd, data, static_cast<size_t>(left), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            {
                std::lock_guard lock(mutex_);
                if (state_ != State::connected)
                    return false; // closed here meanwhile: nothing was lost
                closeLocked();
            }
            if (error == EAGAIN || error == EWOULDBLOCK)
                LC_LOG_WARN("[MediaStreamSocket] the board took nothing for {} ms; the stream ends",
                            std::chrono::duration_cast<std::chrono::milliseconds>(writeTimeout_).count());
            else
                LC_LOG_WARN("[MediaStreamSocket] the board closed the stream: {}", errorText(error).toStdString());
            if (lostHandler_)
                lostHandler_();
            return false;
        }
        data += sent;
        left -= sent;
    }
    return true;
}

void MediaStreamSocket::close()
{
    std::lock_guard lock(mutex_);
    closeLocked();
}

void MediaStreamSocket::closeLocked()
{
    if (state_ == State::closed)
        return;
    state_ = State::closed;
    // Shut down rather than close: a write running on another thread still uses the descriptor.
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
    if (wakeFd_ >= 0) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(wakeFd_, &one, sizeof(one));
    }
    changed_.notify_all();
}

MediaStreamSocket::State MediaStreamSocket::state() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

MediaStreamSocket::State MediaStreamSocket::waitForOutcome() const
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return state_ != State::connecting; });
    return state_;
}

QString describe(MediaStreamSocket::State state)
{
    switch (state) {
    case MediaStreamSocket::State::idle: return QStringLiteral("idle");
    case MediaStreamSocket::State::connecting: return QStringLiteral("connecting");
    case MediaStreamSocket::State::connected: return QStringLiteral("connected");
    case MediaStreamSocket::State::failed: return QStringLiteral("failed");
    case MediaStreamSocket::State::closed: return QStringLiteral("closed");
    }
    return QStringLiteral("unknown");
}

} // namespace lc
