#pragma once

// The camera socket: a Unix SOCK_SEQPACKET socket in $XDG_RUNTIME_DIR, mode 0600, through which clients
// reach the camera provider. Each message is one packet (compact JSON) and may carry descriptors
// (SCM_RIGHTS); frames travel as memfd descriptors, never as bytes through the socket. Both ends check
// that the peer runs as the same user (SO_PEERCRED).

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <optional>
#include <vector>

namespace lc::cmio {

class CameraSocket {
public:
    static constexpr const char* kSocketName = "lumacaster2-camera.socket";
    static constexpr const char* kLockName = "lumacaster2-camera.lock";
    // The largest message either side sends or accepts.
    static constexpr int kMaxMessageBytes = 64 * 1024;
    static constexpr int kMaxDescriptorsPerMessage = 4;

    struct Peer {
        pid_t pid = 0;
        uid_t uid = 0;
        gid_t gid = 0;
    };

    // $XDG_RUNTIME_DIR, checked: absolute, a folder, owned by this user. Empty (and `error`) otherwise.
    static QString runtimeDirectory(QString* error = nullptr);
    // The socket's path in the runtime folder; empty when there is no usable runtime folder.
    static QString defaultPath(QString* error = nullptr);

    // A listening socket at `path`, mode 0600. Holds `lockPath` (an exclusive lock) for as long as the
    // returned lock descriptor stays open, so a second provider refuses to start instead of stealing the
    // socket; a stale socket file of a provider that died is replaced.
    struct Listener {
        int fd = -1;
        int lockFd = -1;
    };
    static std::optional<Listener> listen(const QString& path, const QString& lockPath, QString* error);
    static int accept(int listenFd);
    // Connects to `path` and checks that the provider runs as this user; -1 (and `error`) otherwise.
    static int connect(const QString& path, QString* error);

    static std::optional<Peer> peer(int fd);

    // One message with its descriptors (not closed here). When the peer's buffer is full, waits up to
    // `waitMs` for room. False when the peer is gone or there was no room.
    static bool send(int fd, const QByteArray& message, const std::vector<int>& descriptors = {}, int waitMs = 0);
    enum class ReceiveResult { message, closed, wouldBlock, malformed };
    // One message; received descriptors are appended to `descriptors` and owned by the caller (closed here
    // when the message is malformed).
    static ReceiveResult receive(int fd, QByteArray* message, std::vector<int>* descriptors);
};

} // namespace lc::cmio
