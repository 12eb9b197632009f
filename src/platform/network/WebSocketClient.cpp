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
    QObject::connect(this, &QWebSocket::connected, this, [this] { openTimer_.stop(); });
    QObject::connect(this, &QWebSocket::disconnected, this, [this] { openTimer_.stop(); });
}

void WebSocketClient::openWithTimeout(const QUrl& url, Duration timeout)
{
    openTimer_.start(timeout, false, [this] {
        if (state() != QAbstractSocket::ConnectedState)
            abort();
    });
    open(QNetworkRequest(url));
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
