#pragma once

// Follows one of the board's camera or microphone WebSockets for its owner: logs its events under the
// owner's tag, sends the synchronization message on the board-screen socket 1 s after it connects, and
// hands each binary message on while the socket is still the one the channel holds.

#include <QByteArray>

#include <functional>

class QObject;

namespace lc {

class WebSocketClient;

void followBoardMediaSocket(QObject* owner, WebSocketClient* socket, const char* tag, std::function<WebSocketClient*()> current,
                            std::function<void(const QByteArray&)> binary);

} // namespace lc
