#include "app/channel/UDPBroadcastConnection.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QStringEncoder>

namespace lc {

namespace {

QString kindName(ConnectionError::Kind kind)
{
    using Kind = ConnectionError::Kind;
    switch (kind) {
    case Kind::createSocketFailed: return QStringLiteral("createSocketFailed");
    case Kind::enableBroadcastFailed: return QStringLiteral("enableBroadcastFailed");
    case Kind::bindSocketFailed: return QStringLiteral("bindSocketFailed");
    case Kind::messageEncodingFailed: return QStringLiteral("messageEncodingFailed");
    case Kind::sendingMessageFailed: return QStringLiteral("sendingMessageFailed");
    case Kind::receivedEndOfFile: return QStringLiteral("receivedEndOfFile");
    case Kind::receiveFailed: return QStringLiteral("receiveFailed");
    case Kind::getEndpointFailed: return QStringLiteral("getEndpointFailed");
    case Kind::reopeningSocketFailed: return QStringLiteral("reopeningSocketFailed");
    case Kind::underlying: return QStringLiteral("underlying");
    }
    return QStringLiteral("unknown");
}

ConnectionError errorFrom(ConnectionError::Kind kind, const UdpSocketFailure& failure)
{
    return ConnectionError{kind, failure.code, failure.text, nullptr};
}

} // namespace

QString ConnectionError::description() const
{
    QString text = kindName(kind);
    if (kind == Kind::sendingMessageFailed || kind == Kind::receiveFailed)
        text += QStringLiteral("(code: %1)").arg(code);
    if (!detail.isEmpty())
        text += QStringLiteral(": ") + detail;
    if (cause)
        text += QStringLiteral(" (") + cause->description() + QStringLiteral(")");
    return text;
}

UDPBroadcastConnection::UDPBroadcastConnection(quint16 port, bool shouldBeBound, Handler handler,
                                               ErrorHandler errorHandler, QHostAddress destination,
                                               std::optional<quint16> destinationPort)
    : port_(port),
      address_(std::move(destination)),
      destinationPort_(destinationPort.value_or(port)),
      handler_(std::move(handler)),
      errorHandler_(std::move(errorHandler)),
      shouldBeBound_(shouldBeBound)
{
}

UDPBroadcastConnection::~UDPBroadcastConnection() = default;

std::unique_ptr<UDPBroadcastConnection> UDPBroadcastConnection::make(quint16 port, bool shouldBeBound,
                                                                     Handler handler, ErrorHandler errorHandler,
                                                                     ConnectionError* error, QHostAddress destination,
                                                                     std::optional<quint16> destinationPort)
{
    auto connection = std::make_unique<UDPBroadcastConnection>(port, shouldBeBound, std::move(handler),
                                                               std::move(errorHandler), std::move(destination),
                                                               destinationPort);
    if (shouldBeBound) {
        if (auto failure = connection->createSocket()) {
            if (error)
                *error = *failure;
            return nullptr;
        }
    }
    return connection;
}

std::optional<ConnectionError> UDPBroadcastConnection::createSocket()
{
    auto socket = std::make_unique<UdpSocket>();
    socket->setMaxDatagramSize(kMaxDatagramSize);
    socket->setIgnoredDatagram(ignoredDatagram_);
    if (auto failure = socket->open(shouldBeBound_ ? std::optional<quint16>(port_) : std::nullopt)) {
        if (failure->kind == UdpSocketError::bindFailed) {
            LC_LOG_WARN("[UDPBroadcastConnection] Couldn't bind socket to port {}: {}", port_, failure->text);
            return errorFrom(ConnectionError::Kind::bindSocketFailed, *failure);
        }
        LC_LOG_WARN("[UDPBroadcastConnection] Couldn't create socket: {}", failure->text);
        return errorFrom(ConnectionError::Kind::createSocketFailed, *failure);
    }
    socket->setDatagramHandler(
        [this](const QHostAddress& sender, quint16 port, const QByteArray& data) { receive(sender, port, data); });
    socket->setReceiveFailureHandler([this](const UdpSocketFailure& failure) { receiveFailed(failure); });
    socket_ = std::move(socket);
    return std::nullopt;
}

void UDPBroadcastConnection::setIgnoredDatagram(const QByteArray& bytes)
{
    ignoredDatagram_ = bytes;
    if (socket_)
        socket_->setIgnoredDatagram(bytes);
}

std::optional<ConnectionError> UDPBroadcastConnection::sendBroadcast(const QString& text)
{
    // QString holds UTF-16; a lone surrogate cannot become UTF-8.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return ConnectionError{ConnectionError::Kind::messageEncodingFailed, 0, {}, nullptr};
    return sendBroadcast(bytes);
}

std::optional<ConnectionError> UDPBroadcastConnection::sendBroadcast(const QByteArray& bytes)
{
    LC_ASSERT_MAIN_THREAD();
    if (!isOpen()) {
        if (auto failure = createSocket())
            return failure;
        if (!isOpen())
            return std::nullopt;
    }
    if (auto failure = socket_->send(bytes, address_, destinationPort_)) {
        LC_LOG_WARN("[UDPBroadcastConnection] UDP connection failed to send data: {}", failure->text);
        closeConnection(true);
        return errorFrom(ConnectionError::Kind::sendingMessageFailed, *failure);
    }
    return std::nullopt;
}

void UDPBroadcastConnection::closeConnection(bool reopen)
{
    LC_ASSERT_MAIN_THREAD();
    if (socket_) {
        LC_LOG_DEBUG("[UDPBroadcastConnection] Closing UDP socket");
        // Close at once, so a reopening below finds the port free; the object itself goes later because
        // this may run inside one of its callbacks.
        socket_->close();
        MainQueue::async([retired = std::shared_ptr<UdpSocket>(std::move(socket_))] {});
    }
    if (reopen && shouldBeBound_) {
        MainQueue::async(&context_, [this] {
            if (isOpen())
                return;
            if (auto failure = createSocket()) {
                if (errorHandler_) {
                    ConnectionError error{ConnectionError::Kind::reopeningSocketFailed, 0, {},
                                          std::make_shared<const ConnectionError>(*failure)};
                    errorHandler_(error);
                }
            }
        });
    }
}

void UDPBroadcastConnection::receive(const QHostAddress& sender, quint16 port, const QByteArray& data)
{
    LC_ASSERT_MAIN_THREAD();
    if (sender.protocol() != QAbstractSocket::IPv4Protocol && sender.protocol() != QAbstractSocket::IPv6Protocol) {
        reportReceiveError(ConnectionError{ConnectionError::Kind::getEndpointFailed, 0, sender.toString(), nullptr});
        return;
    }
    if (handler_) {
        // The owner may release us from its handler.
        const Handler handler = handler_;
        handler(sender.toString(), static_cast<int>(port), data);
    }
}

void UDPBroadcastConnection::receiveFailed(const UdpSocketFailure& failure)
{
    LC_LOG_WARN("[UDPBroadcastConnection] recvfrom failed: {}", failure.text);
    reportReceiveError(errorFrom(ConnectionError::Kind::receiveFailed, failure));
}

void UDPBroadcastConnection::reportReceiveError(const ConnectionError& error)
{
    closeConnection(true);
    if (errorHandler_) {
        // The owner may release us from its handler.
        const ErrorHandler handler = errorHandler_;
        handler(error);
    }
}

} // namespace lc
