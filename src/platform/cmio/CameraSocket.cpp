#include "platform/cmio/CameraSocket.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace lc::cmio {
namespace {

QString systemError()
{
    return QString::fromLocal8Bit(strerror(errno));
}

bool socketAddress(const QString& path, sockaddr_un* address, QString* error)
{
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.isEmpty() || static_cast<std::size_t>(bytes.size()) >= sizeof address->sun_path) {
        if (error)
            *error = QStringLiteral("socket path too long: %1").arg(path);
        return false;
    }
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return true;
}

} // namespace

QString CameraSocket::runtimeDirectory(QString* error)
{
    const QString directory = qEnvironmentVariable("XDG_RUNTIME_DIR");
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return QString();
    };
    if (directory.isEmpty() || !QDir::isAbsolutePath(directory))
        return fail(QStringLiteral("XDG_RUNTIME_DIR is not set to an absolute path"));
    struct stat info {};
    if (stat(QFile::encodeName(directory).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return fail(QStringLiteral("XDG_RUNTIME_DIR %1 is not a folder").arg(directory));
    // Another user's folder could hand our frames and our property writes to that user.
    if (info.st_uid != geteuid())
        return fail(QStringLiteral("XDG_RUNTIME_DIR %1 belongs to another user").arg(directory));
    return directory;
}

QString CameraSocket::defaultPath(QString* error)
{
    const QString directory = runtimeDirectory(error);
    return directory.isEmpty() ? QString() : directory + QLatin1Char('/') + QLatin1String(kSocketName);
}

std::optional<CameraSocket::Listener> CameraSocket::listen(const QString& path, const QString& lockPath, QString* error)
{
    auto fail = [&](const QString& why, std::initializer_list<int> descriptors) -> std::optional<Listener> {
        for (const int fd : descriptors)
            if (fd >= 0)
                close(fd);
        if (error)
            *error = why;
        return std::nullopt;
    };
    const int lockFd = open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0)
        return fail(QStringLiteral("cannot open %1: %2").arg(lockPath, systemError()), {});
    if (flock(lockFd, LOCK_EX | LOCK_NB) != 0)
        return fail(QStringLiteral("another camera provider is running (%1 is locked)").arg(lockPath), {lockFd});

    sockaddr_un address{};
    if (!socketAddress(path, &address, error))
        return fail(*error, {lockFd});
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return fail(QStringLiteral("socket: %1").arg(systemError()), {lockFd});
    // The lock is ours, so a socket file left there belongs to a provider that is gone.
    unlink(address.sun_path);
    // On Linux the mode of the socket's inode becomes the mode of the file that bind() makes, so the file
    // never exists with wider permissions.
    fchmod(fd, 0600);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return fail(QStringLiteral("bind %1: %2").arg(path, systemError()), {fd, lockFd});
    if (chmod(address.sun_path, 0600) != 0 || ::listen(fd, 16) != 0) {
        unlink(address.sun_path);
        return fail(QStringLiteral("listen %1: %2").arg(path, systemError()), {fd, lockFd});
    }
    return Listener{fd, lockFd};
}

int CameraSocket::accept(int listenFd)
{
    return accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
}

int CameraSocket::connect(const QString& path, QString* error)
{
    sockaddr_un address{};
    if (!socketAddress(path, &address, error))
        return -1;
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("socket: %1").arg(systemError());
        return -1;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (error)
            *error = QStringLiteral("connect %1: %2").arg(path, systemError());
        close(fd);
        return -1;
    }
    const auto provider = peer(fd);
    if (!provider || provider->uid != geteuid()) {
        if (error)
            *error = QStringLiteral("the camera socket %1 is served by another user").arg(path);
        close(fd);
        return -1;
    }
    return fd;
}

std::optional<CameraSocket::Peer> CameraSocket::peer(int fd)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return std::nullopt;
    return Peer{credentials.pid, credentials.uid, credentials.gid};
}

bool CameraSocket::send(int fd, const QByteArray& message, const std::vector<int>& descriptors, int waitMs)
{
    if (message.size() > kMaxMessageBytes || descriptors.size() > kMaxDescriptorsPerMessage)
        return false;
    iovec part{const_cast<char*>(message.constData()), static_cast<std::size_t>(message.size())};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptorsPerMessage)]{};
    if (!descriptors.empty()) {
        header.msg_control = control;
        header.msg_controllen = CMSG_SPACE(sizeof(int) * descriptors.size());
        cmsghdr* rights = CMSG_FIRSTHDR(&header);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
        std::memcpy(CMSG_DATA(rights), descriptors.data(), sizeof(int) * descriptors.size());
    }
    for (;;) {
        const ssize_t sent = sendmsg(fd, &header, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent == message.size())
            return true;
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitMs > 0) {
            pollfd room{fd, POLLOUT, 0};
            if (poll(&room, 1, waitMs) == 1 && (room.revents & POLLOUT)) {
                waitMs = 0;
                continue;
            }
        }
        return false;
    }
}

CameraSocket::ReceiveResult CameraSocket::receive(int fd, QByteArray* message, std::vector<int>* descriptors)
{
    message->resize(kMaxMessageBytes + 1);
    iovec part{message->data(), static_cast<std::size_t>(message->size())};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptorsPerMessage)]{};
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t received = -1;
    do
        received = recvmsg(fd, &header, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    while (received < 0 && errno == EINTR);
    if (received < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? ReceiveResult::wouldBlock : ReceiveResult::closed;
    if (received == 0)
        return ReceiveResult::closed;

    std::vector<int> arrived;
    for (cmsghdr* item = CMSG_FIRSTHDR(&header); item; item = CMSG_NXTHDR(&header, item)) {
        if (item->cmsg_level != SOL_SOCKET || item->cmsg_type != SCM_RIGHTS)
            continue;
        const std::size_t count = (item->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int descriptor = -1;
            std::memcpy(&descriptor, CMSG_DATA(item) + i * sizeof(int), sizeof(int));
            arrived.push_back(descriptor);
        }
    }
    if ((header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) || received > kMaxMessageBytes) {
        for (const int descriptor : arrived)
            close(descriptor);
        return ReceiveResult::malformed;
    }
    message->resize(static_cast<int>(received));
    descriptors->insert(descriptors->end(), arrived.begin(), arrived.end());
    return ReceiveResult::message;
}

} // namespace lc::cmio
