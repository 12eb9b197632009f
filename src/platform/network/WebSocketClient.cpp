#include "platform/network/WebSocketClient.h"

#include <QNetworkRequest>

namespace lc {

WebSocketClient::WebSocketClient(QObject* parent)
    : QWebSocket(QString(), QWebSocketProtocol::VersionLatest, parent)
{
    setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
    setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
    connectOwnHandlers();
}

WebSocketClient::~WebSocketClient() = default;

void WebSocketClient::connectOwnHandlers()
{
    QObject::connect(this, &QWebSocket::connected, this, [this] {
        openTimer_.stop();
        closingHandshake_ = false;
    });
    // Only a close frame, sent or received, makes the socket announce its close.
    QObject::connect(this, &QWebSocket::aboutToClose, this, [this] { closingHandshake_ = true; });
    QObject::connect(this, &QWebSocket::disconnected, this, [this] { openTimer_.stop(); });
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
