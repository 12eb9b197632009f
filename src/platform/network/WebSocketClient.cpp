#include "platform/network/WebSocketClient.h"

#include "platform/network/LingeringClose.h"

#include <QNetworkRequest>
#include <QTcpSocket>

#include <utility>

#include <fcntl.h>

namespace lc {

WebSocketClient::WebSocketClient(QObject* parent)
    : QWebSocket(QString(), QWebSocketProtocol::VersionLatest, parent)
{
    setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
    setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
    connectOwnHandlers();
}

WebSocketClient::~WebSocketClient()
{
    // The toolkit closes a connection still open as it is destroyed, with signals to a half-destroyed
    // object; closed here, while it is whole, it ends as any other close does.
    if (state() == QAbstractSocket::ConnectedState)
        close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("Connection closed"));
    QObject::disconnect(this, nullptr, this, nullptr);
    lingerAfterClose();
}

void WebSocketClient::connectOwnHandlers()
{
    QObject::connect(this, &QWebSocket::connected, this, [this] {
        openTimer_.stop();
        closingHandshake_ = false;
    });
    // Only a close frame, sent or received, makes the socket announce its close.
    QObject::connect(this, &QWebSocket::aboutToClose, this, [this] {
        closingHandshake_ = true;
        keepConnectionForClosing();
    });
    QObject::connect(this, &QWebSocket::disconnected, this, [this] {
        openTimer_.stop();
        lingerAfterClose();
    });
}

void WebSocketClient::keepConnectionForClosing()
{
    // The toolkit's connection is the socket's own child; it closes it right after the close frame.
    auto* connection = findChild<QTcpSocket*>(QString(), Qt::FindDirectChildrenOnly);
    if (closingDescriptor_ >= 0 || !connection || connection->state() != QAbstractSocket::ConnectedState
        || connection->socketDescriptor() < 0)
        return;
    closingDescriptor_ = ::fcntl(static_cast<int>(connection->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
}

void WebSocketClient::lingerAfterClose()
{
    LingeringClose::start(std::exchange(closingDescriptor_, -1), kCloseTimeout);
}

void WebSocketClient::openWithTimeout(const QUrl& url, Duration timeout)
{
    closingHandshake_ = false;
    openTimer_.start(timeout, false, [this] {
        if (state() != QAbstractSocket::ConnectedState)
            abort();
    });
    open(QNetworkRequest(url));
}

QWebSocketProtocol::CloseCode WebSocketClient::closingCode() const
{
    return closingHandshake_ ? closeCode() : QWebSocketProtocol::CloseCodeAbnormalDisconnection;
}

void WebSocketClient::closeNormally()
{
    QObject::disconnect(this, nullptr, nullptr, nullptr);
    connectOwnHandlers();
    if (state() != QAbstractSocket::ConnectedState) {
        openTimer_.stop();
        abort();
        return;
    }
    openTimer_.start(kCloseTimeout, false, [this] { abort(); });
    close(QWebSocketProtocol::CloseCodeNormal);
}

} // namespace lc
