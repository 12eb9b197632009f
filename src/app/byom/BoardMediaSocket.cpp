#include "app/byom/BoardMediaSocket.h"

#include "app/channel/SocketManager.h"
#include "app/core/SessionIdentifier.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/network/WebSocketClient.h"

#include <QJsonObject>

namespace lc {
namespace {

constexpr Duration kSynchronizationDelay{1000};

} // namespace

void followBoardMediaSocket(QObject* owner, WebSocketClient* socket, const char* tag, std::function<WebSocketClient*()> current,
                            std::function<void(const QByteArray&)> binary)
{
    QObject::connect(socket, &QWebSocket::connected, owner, [owner, socket, tag] {
        LC_LOG_INFO("[{}] WebSocket connected: {}", tag, socket->requestUrl().toString());
        MainQueue::asyncAfter(owner, kSynchronizationDelay, [] {
            SocketManager::shared().sendWebSocketData(
                QJsonObject{{QStringLiteral("type"), QStringLiteral("synchronization")}, {QStringLiteral("uid"), sessionIdentifier()}});
        });
    });
    QObject::connect(socket, &QWebSocket::disconnected, owner, [socket, tag] {
        LC_LOG_INFO("[{}] WebSocket disconnected: {} with code: {}", tag, socket->closeReason(), static_cast<unsigned>(socket->closingCode()));
    });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), owner,
                     [socket, tag](QAbstractSocket::SocketError) { LC_LOG_ERROR("[{}] WebSocket error: {}", tag, socket->errorString()); });
    QObject::connect(socket, &QWebSocket::textMessageReceived, owner,
                     [tag](const QString& text) { LC_LOG_DEBUG("[{}] WebSocket event: text of {} characters", tag, text.size()); });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, owner,
                     [socket, current = std::move(current), binary = std::move(binary)](const QByteArray& message) {
                         // An older socket's late messages are dropped.
                         if (current() == socket)
                             binary(message);
                     });
}

} // namespace lc
