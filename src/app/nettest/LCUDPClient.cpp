#include "app/nettest/LCUDPClient.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QHostAddress>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lc {

namespace {

constexpr qsizetype kMaxDatagramBytes = 65536;

QString errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

struct LCUDPClient::Connection {
    int fd = -1;
    bool cancelled = false;
    std::unique_ptr<QSocketNotifier> notifier;

    ~Connection()
    {
        notifier.reset();
        if (fd >= 0)
            ::close(fd);
    }
};

LCUDPClient::LCUDPClient(const QString& ipAddress, quint16 port) : broadcast_(ipAddress), port_(port)
{
    createConnection(true);
}

LCUDPClient::~LCUDPClient() = default;

void LCUDPClient::setDelegate(LCUDPClientDelegate* delegate, QObject* object)
{
    delegate_ = delegate;
    delegateObject_ = object;
}

quint16 LCUDPClient::localPort() const
{
    if (!connection_ || connection_->fd < 0)
        return 0;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(connection_->fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ntohs(local.sin_port);
}

// Qt cannot bind a UDP socket with address reuse and then connect it while keeping that port, so the
// socket is made here and only its readiness is watched through Qt.
void LCUDPClient::createConnection(bool bindToRemotePort)
{
    auto connection = std::make_unique<Connection>();
    LC_LOG_DEBUG("[LCUDPClient] createConnection: setup");
    const auto fail = [&](const char* step) {
        LC_LOG_DEBUG("[LCUDPClient] createConnection: failed: {} {}", step, errorText(errno));
    };
    connection->fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port_);
    if (connection->fd < 0) {
        fail("socket");
    } else if (::inet_pton(AF_INET, broadcast_.toLatin1().constData(), &remote.sin_addr) != 1) {
        LC_LOG_DEBUG("[LCUDPClient] createConnection: failed: not an IPv4 address");
        ::close(connection->fd);
        connection->fd = -1;
    } else {
        const int reuse = 1;
        ::setsockopt(connection->fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        local.sin_port = htons(bindToRemotePort ? port_ : 0);
        if (::bind(connection->fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
            fail("bind");
        else if (::connect(connection->fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0)
            fail("connect");
        else
            LC_LOG_DEBUG("[LCUDPClient] createConnection: ready");
    }
    if (connection->fd >= 0) {
        Connection* raw = connection.get();
        connection->notifier = std::make_unique<QSocketNotifier>(connection->fd, QSocketNotifier::Read);
        QObject::connect(connection->notifier.get(), &QSocketNotifier::activated, &context_,
                         [this, raw] { readDatagram(raw); });
    }
    connection_ = std::move(connection);
}

void LCUDPClient::sendUDP(const QString& text)
{
    send(text, false);
}

void LCUDPClient::send(const QString& text, bool isResend)
{
    if (!connection_)
        return;
    const QByteArray bytes = text.toUtf8();
    QString error;
    if (connection_->cancelled)
        error = QStringLiteral("the connection was cancelled");
    else if (connection_->fd < 0)
        error = QStringLiteral("the connection could not be made");
    else if (::send(connection_->fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL) < 0)
        error = errorText(errno);
    if (error.isEmpty()) {
        LC_LOG_DEBUG("[LCUDPClient] Data was sent to UDP: {}", text);
        return;
    }
    LC_LOG_ERROR("[LCUDPClient] ERROR! Error when data (Type: Data) sending. NWError: \n {}", error);
    if (isResend)
        return;
    LC_LOG_DEBUG("[LCUDPClient] Retry create send connection on port: {}", port_);
    createConnection(false);
    send(text, true);
}

void LCUDPClient::readDatagram(Connection* connection)
{
    if (connection != connection_.get() || connection->cancelled)
        return;
    QByteArray buffer(kMaxDatagramBytes, Qt::Uninitialized);
    const ssize_t received = ::recv(connection->fd, buffer.data(), static_cast<size_t>(buffer.size()), 0);
    if (received < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return;
        // A refused earlier datagram (ICMP) and the like: this connection reads nothing more.
        LC_LOG_INFO("[LCUDPClient] Error: NWError received in processData(_:) - {}", errorText(errno));
        connection->notifier->setEnabled(false);
        return;
    }
    buffer.truncate(received);
    cancel(connection);
    const UdpEndpoint endpoint{broadcast_, port_};
    MainQueue::async(&context_, [this, buffer, endpoint, generation = closeGeneration_] {
        if (generation == closeGeneration_ && delegate_ && delegateObject_)
            delegate_->receiveData(buffer, endpoint);
    });
}

void LCUDPClient::close()
{
    ++closeGeneration_;
    if (connection_)
        cancel(connection_.get());
}

void LCUDPClient::cancel(Connection* connection)
{
    if (connection->cancelled)
        return;
    connection->cancelled = true;
    if (connection->notifier) {
        // This may run inside the notifier's own signal.
        connection->notifier->setEnabled(false);
        connection->notifier.release()->deleteLater();
    }
    if (connection->fd >= 0)
        ::close(connection->fd);
    connection->fd = -1;
    LC_LOG_DEBUG("[LCUDPClient] createConnection: cancelled");
}

} // namespace lc
