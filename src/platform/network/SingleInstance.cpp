#include "platform/network/SingleInstance.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PrivateFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lc {

namespace {

// "show", or "show <token>", as one line.
const QByteArray kShowRequest = QByteArrayLiteral("show");
const QByteArray kShownAnswer = QByteArrayLiteral("shown\n");
constexpr int kAnswerTimeoutMs = 3000;
constexpr qint64 kMaxRequestLength = 8 + SingleInstance::kMaxTokenLength;

// Tokens are plain text as the desktop makes them: printable ASCII without blanks.
bool isAcceptableToken(const QByteArray& token)
{
    return !token.isEmpty() && token.size() <= SingleInstance::kMaxTokenLength
        && std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

// The user id of the process at the other end of a local socket, or -1.
long long peerUid(QLocalSocket* socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return -1;
    return credentials.uid;
}

// Held while a launch looks for the running instance and starts listening. The lock ends with the file
// or the process, so a run that crashed leaves nothing to clear, and nothing has to reach the disk: a lock
// file that records its owner is synced at every start, which costs a disk flush before the first window.
class LaunchLock {
public:
    explicit LaunchLock(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
    }
    ~LaunchLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    LaunchLock(const LaunchLock&) = delete;
    LaunchLock& operator=(const LaunchLock&) = delete;

    bool acquire(int timeoutMs)
    {
        if (fd_ < 0)
            return false;
        const QDeadlineTimer deadline(timeoutMs);
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired())
                return false;
            QThread::msleep(5);
        }
        return true;
    }

private:
    int fd_;
};

} // namespace

QString SingleInstance::defaultSocketPath()
{
    QString folder = AppFolders::runtime();
    // Without XDG_RUNTIME_DIR, the private folder Qt makes for such sessions.
    if (folder.isEmpty())
        folder = QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)).filePath(QLatin1String(AppFolders::kName));
    return QDir(folder).filePath(QStringLiteral("instance"));
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent) : QObject(parent), path_(std::move(socketPath)) {}

SingleInstance::~SingleInstance()
{
    server_.close();
}

bool SingleInstance::claim(std::function<void(const QString&)> onAnotherLaunch, const QString& launchToken)
{
    QString error;
    if (!PrivateFiles::makeFolder(QFileInfo(path_).absolutePath(), &error))
        LC_LOG_WARN("[SingleInstance] no folder for {}: {}", path_, error);
    // Two launches at the same moment: the second waits until the first listens, then finds it.
    LaunchLock lock(path_ + QStringLiteral(".lock"));
    if (!lock.acquire(kAnswerTimeoutMs))
        LC_LOG_WARN("[SingleInstance] {} stays locked; going on without it", path_);

    if (askRunningInstance(launchToken))
        return false;

    // Nobody answered: a socket file still there was left by a run that ended without removing it.
    QLocalServer::removeServer(path_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(path_)) {
        LC_LOG_WARN("[SingleInstance] cannot listen on {}: {}; a later launch starts another instance", path_,
                    server_.errorString());
        return true;
    }
    // Qt gives the socket 0700; a socket needs no execute right, and the program's files are 0600.
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
    onAnotherLaunch_ = std::move(onAnotherLaunch);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection())
            answer(socket);
    });
    LC_LOG_INFO("[SingleInstance] this is the running instance ({})", path_);
    return true;
}

bool SingleInstance::askRunningInstance(const QString& launchToken)
{
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(kAnswerTimeoutMs))
        return false;
    QByteArray request = kShowRequest;
    const QByteArray token = launchToken.toLatin1();
    if (isAcceptableToken(token))
        request += ' ' + token;
    else if (!launchToken.isEmpty())
        LC_LOG_WARN("[SingleInstance] the launch token is not plain text; asking without it");
    socket.write(request + '\n');
    socket.flush();
    while (socket.bytesAvailable() < kShownAnswer.size() && socket.waitForReadyRead(kAnswerTimeoutMs)) {
    }
    if (socket.readAll() != kShownAnswer) {
        LC_LOG_WARN("[SingleInstance] {} did not answer; starting anyway", path_);
        return false;
    }
    LC_LOG_INFO("[SingleInstance] another instance runs and was asked to show its window");
    return true;
}

void SingleInstance::answer(QLocalSocket* socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (peerUid(socket) != static_cast<long long>(::getuid())) {
        LC_LOG_WARN("[SingleInstance] a connection from another user was refused");
        socket->abort();
        socket->deleteLater();
        return;
    }
    const auto read = [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > kMaxRequestLength)
                socket->abort();
            return;
        }
        QByteArray line = socket->readLine(kMaxRequestLength + 1);
        if (!line.endsWith('\n')) {
            socket->abort();
            return;
        }
        line.chop(1);
        const qsizetype blank = line.indexOf(' ');
        const QByteArray token = blank < 0 ? QByteArray() : line.mid(blank + 1);
        if (line.left(blank < 0 ? line.size() : blank) != kShowRequest || (blank >= 0 && !isAcceptableToken(token))) {
            socket->abort();
            return;
        }
        LC_LOG_INFO("[SingleInstance] the program was launched again{}: showing the main window",
                    token.isEmpty() ? "" : " with the desktop's launch token");
        socket->write(kShownAnswer);
        socket->disconnectFromServer();
        if (onAnotherLaunch_)
            onAnotherLaunch_(QString::fromLatin1(token));
    };
    connect(socket, &QLocalSocket::readyRead, socket, read);
    read();
}

} // namespace lc
