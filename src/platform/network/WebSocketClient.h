#pragma once

// A plain WebSocket client (ws://, no compression) whose opening handshake gives up after a time-out.
// It is the QWebSocket itself, so that its users connect to its signals and handle every event; it lives
// on the thread that makes it (the main thread). A peer's frame or message larger than kMaxMessageBytes
// is not read into memory: the connection closes with code 1009 (too big), which its users see as any
// other end of the stream. Once a close frame went either way the connection ends gracefully (see
// LingeringClose), so that a peer still sending does not lose the close frame to a reset.

#include "platform/foundation/Clock.h"

#include <QUrl>
#include <QWebSocket>

namespace lc {

class WebSocketClient : public QWebSocket {
    Q_OBJECT
public:
    static constexpr Duration kDefaultOpenTimeout{5000};
    // How long a closing handshake may take before the connection is cut.
    static constexpr Duration kCloseTimeout{5000};
    // Far more than one picture of a board's screen or camera (an H.264 key frame of a 4K screen is a
    // few megabytes) or a second of its sound.
    static constexpr qint64 kMaxMessageBytes = 16 * 1024 * 1024;

    explicit WebSocketClient(QObject* parent = nullptr);
    ~WebSocketClient() override;

    // Starts the opening handshake; aborts (errorOccurred, disconnected) when it is not done in `timeout`.
    void openWithTimeout(const QUrl& url, Duration timeout = kDefaultOpenTimeout);
    // Closes with the normal closure code 1000 (a connection still opening is cut). Every connection made
    // to this client's signals is removed first: its users hear nothing more.
    void closeNormally();

    // How the connection closed: the code of its closing handshake (either side's), or 1006, abnormal
    // closure, when it ended without one (a peer that was killed, a network that went). QWebSocket's own
    // closeCode() reads 1000 in that case.
    QWebSocketProtocol::CloseCode closingCode() const;

private:
    void connectOwnHandlers();
    void keepConnectionForClosing();
    void lingerAfterClose();

    bool closingHandshake_ = false;
    // A second descriptor of the connection, taken at the close frame, that keeps it open for its
    // graceful end after the toolkit has closed its own.
    int closingDescriptor_ = -1;

    Timer openTimer_;
};

} // namespace lc
