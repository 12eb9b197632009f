#pragma once

// The one session with the board over the control channel: connect, read lines, write lines, disconnect,
// and the keepalive "hi", the heartbeat check and the handshake watch that guard a connection. Outcomes
// leave as notifications; the session never reconnects by itself.
//
// Where the connection stands (connecting, each handshake step, admitted, lost) is kept by one
// ConnectionStateMachine: every change goes through advance(event), which also does what the change
// calls for (timers, closing, notifications). The fields the windows read are views of it.
//
// Threads: advance(), the timers and the line handler run on the main queue (connectTo() and
// disconnect() hop there when called elsewhere); reads and the framing run on the connection's queue;
// every write goes through one serial write queue.

#include "app/channel/ConnectionStateMachine.h"
#include "app/channel/IncomingServices.h"
#include "app/channel/OutgoingMessages.h"
#include "app/channel/SocketConnection.h"
#include "app/channel/MediaRegistry.h"
#include "app/core/BoardValues.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/network/MediaStreamSocket.h"
#include "platform/network/WebSocketClient.h"

#include <QColor>
#include <QHostAddress>
#include <QJsonObject>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace lc {

class DownloadCanceller;
class IncomingMessageDispatcher;

class SocketManager {
public:
    static constexpr quint16 kControlPort = 8888;
    static constexpr int kConnectTimeoutSeconds = 5;
    static constexpr double sendHiInterval = 4.0;
    static constexpr double heartbeatInterval = 12.0;
    static constexpr double handshakeTimeout = 8.0;
    // Lines read but not yet handled on the main queue, in memory: beyond this the channel stops reading
    // the socket (TCP then holds the board back) and reads again once the backlog is down to a quarter.
    static constexpr qint64 kLineBacklogBytes = 4 * 1024 * 1024;

    static constexpr const char* kWriteQueueLabel = "quillpath.writeQueue";
    // Keys of the application-group suite written on every successful connect.
    static constexpr const char* kClientIpKey = "clientIp";
    static constexpr const char* kClientPortKey = "clientPort";

    static constexpr const char* kSocketConnectFailed = "SocketConnectFailed";
    static constexpr const char* kCloseCastView = "closeCastView";
    static constexpr const char* kHeartbeatFailed = "heartbeatFailed";
    static constexpr const char* kSocketConnected = "SocketConnected";
    // A media socket the board closed, or stopped reading, during a cast (user info "isVideo").
    static constexpr const char* kMediaSocketLost = "mediaSocketLost";
    static constexpr const char* kSocketConnectForbid = "SocketConnectForbid";

    static constexpr const char* kReasonNoAck = "no ack received from IFP";
    static constexpr const char* kReasonNoBoardMessage = "no connectPassword/connection message received from IFP";
    static constexpr const char* kReasonClientInfoNotSent = "clientInfo not sent";
    static constexpr const char* kReasonNoHostInfo = "no hostInfo received from IFP after clientInfo sent";

    // Receives every complete line that is not "ack", on the main queue, in stream order.
    using LineHandler = std::function<void(const QString& line)>;

    static SocketManager& shared();

    // Tests make their own sessions; the application uses shared().
    SocketManager();
    ~SocketManager();
    SocketManager(const SocketManager&) = delete;
    SocketManager& operator=(const SocketManager&) = delete;

    // Any thread (the work happens on the main queue). Disconnects first, then opens a new attempt; the
    // outcome arrives as notifications.
    void connectTo(const QString& host, int port, const QString& name);
    // Any thread. Safe at any time and any number of times. Lines already handed to send() are written
    // before the connection closes, as far as the socket takes them.
    void disconnect();
    // Returns once every message sent before has been written or given up, or after `limit`: the
    // program's end closes the connection only after its last words ("bye") went out.
    void waitForWrites(std::chrono::milliseconds limit);
    // The end of the run: list transfers stop and the connection closes; when this returns the write
    // queue has closed it and let it go, and the connection's thread has ended. The shared session does
    // this while the application object is destroyed, so that no thread of the channel is still at work on
    // a socket when the toolkit goes. Main queue; safe to repeat.
    void finishBeforeExit();
    // The one way the connection's state changes. Main queue.
    void advance(ConnectionEvent event);
    // A window leaves the board: no attempt is wanted any more, the board's name and address are
    // forgotten and the connection ends. Main queue.
    void leaveBoard();
    // This side ends the session: the board hears {"type":"connection","cmd":"stop"} when there is a
    // connection to write it on, and from now on nothing that connection reports counts (a write that
    // fails, a missed heartbeat): no heartbeat failure is posted and nothing reconnects. The channel
    // stays until leaveBoard() or disconnect(), which still write it first. Main queue.
    void sayGoodbye();
    // sayGoodbye(), then leaveBoard(): the goodbye goes out before the channel closes. Main queue.
    void endSession();
    // The network changed: a connection whose route to the board stayed as it was goes on; one whose
    // route moved or went ends, and an attempt a window waits for ends as failed. Main queue.
    void networkPathChanged();

    // Any thread. Writes `message` as one line of compact JSON through the write queue.
    void send(const QJsonObject& message);
    void sendText(const QString& text, SocketConnection::Completion completion);

    // The dispatcher's entry point for complete lines.
    void setLineHandler(LineHandler handler);
    // Who cancels running downloads when the board is lost; none by default.
    void setDownloadCanceller(DownloadCanceller* canceller);

    // Keepalive, heartbeat and handshake watch; main queue (SocketManagerKeepalive.cpp).
    void startHeartbeat();
    void sendHi();
    void heartbeat();
    void handshakeTimedOut();

    std::shared_ptr<SocketConnection> client() const;
    bool isHandshakeTimerActive() const { return handshakeTimer_ != nullptr; }
    // Receive callbacks of the current connection so far (tests: the read loop stops at end of stream).
    quint64 receiveCallbacks() const { return receiveCallbacks_.load(); }
    // Bytes of the current connection framed so far; every line among them is already queued for the
    // main queue (tests and the fuzz target wait for what the board wrote).
    quint64 receivedBytes() const { return receivedBytes_.load(); }
    // The current connection's stream has ended: the board closed or reset it (tests wait for the
    // channel to have seen a board go before time moves on).
    bool hasReadToEnd() const { return readToEnd_.load(); }
    // Times the current connection stopped reading because the main queue fell behind.
    quint64 receivePauses() const { return receivePauses_.load(); }

    // Views of the connection's state; any thread.
    ConnectionState connectionState() const { return machine_.state(); }
    ConnectionStep connectionStep() const { return machine_.step(); }
    // The board let this computer into its session.
    bool isAdmitted() const { return machine_.isAdmitted(); }
    // Up since the last heartbeat check: connected, or acked since.
    bool isSocketConnected() const { return connectionState().alive; }
    bool isDisconnecting() const { return connectionState().disconnecting; }
    // A window wants the current attempt and handles its outcome.
    bool isConnecting() const { return connectionState().wanted; }
    // A session lost to a heartbeat failure is being re-established; the next cast request carries
    // it and clears it.
    bool isAutoReconnect() const { return connectionState().autoReconnect; }
    // Connections opened towards a board since the start of the run (main thread): what a peer may have
    // accepted, counted on this side.
    int connectAttempts() const { return connectAttempts_; }
    bool isPasswordSheetShown() const { return connectionState().passwordSheetShown; }
    bool hasReceivedAck() const { return connectionState().ackReceived; }
    bool hasReceivedIFPMessage() const { return connectionState().boardMessageReceived; }
    bool hasSentClientInfo() const { return connectionState().clientInfoSent; }
    bool hasReceivedHostInfo() const { return connectionState().hostInfoReceived; }

    // Set by the board-view window once it asked for the TCP screen stream; cleared by the home window.
    std::atomic<bool> isStartCallTcp{false};

    // Main queue only.
    std::optional<QString> clientName;
    std::optional<qint64> clientPort;
    std::optional<QString> clientIp;
    std::optional<double> clientScreenHeight;
    std::optional<double> clientScreenWidth;

    // --- Lines from the board (SocketManagerIncoming.cpp) ---
    // Main queue, one line at a time in arrival order: every line but "ack" goes here unless a test
    // installed another line handler.
    void handle(const QString& line);
    // What the handlers act on: this session and the application's parts.
    IncomingServices defaultIncomingServices();
    // The application's parts (sheets, downloads, keys) as the shell wires them; the session's own
    // entries are filled in by defaultIncomingServices(). Main thread, before the first line.
    void setApplicationServices(IncomingServices services);
    // Replaces them before the first line (tests).
    void setIncomingServices(IncomingServices services);
    // --- end of lines from the board ---

    // ---- Outgoing messages and media sockets to the board (SocketManagerOutgoing.cpp) ----

    // Board ports of the media connections; tests use their own.
    struct MediaPorts {
        quint16 mirrorWebSocket = 6790;
        quint16 cameraWebSocket = 6791;
        quint16 audioWebSocket = 6789;
        quint16 video = 6788;
        quint16 audio = 6789;
    };
    // What "clientInfo" tells the board about this computer; unset parts read as empty or zero.
    struct ClientDescription {
        std::function<QString()> sessionIdentifier;
        std::function<QString()> hardwareModel;
        // The main screen's size, none without a screen.
        std::function<std::optional<QSizeF>()> mainScreenSize;
    };
    // Protects a media URL for the board of the given compatibility code.
    using UrlProtector = std::function<QString(const QString& url, qint64 compatCode)>;

    static constexpr Duration kMediaConnectTimeout{10000};
    static constexpr std::chrono::milliseconds kPlayMediaPause{100};

    // Main thread, before the first use of what they configure.
    void setClientDescription(ClientDescription description);
    void setMediaRegistry(MediaRegistry* registry);
    void setUrlProtector(UrlProtector protector);
    MediaPorts mediaPorts;
    Duration mediaConnectTimeout = kMediaConnectTimeout;
    Duration webSocketOpenTimeout = WebSocketClient::kDefaultOpenTimeout;
    std::chrono::milliseconds playMediaPause = kPlayMediaPause;

    // Session and client messages; main thread.
    void sendClientInfo();
    void sendClientNameUpdate();
    void sendClientSettings(bool keepDisplay);
    void sendClientResolution(double width, double height);
    void sendConnectPassword(const QString& password);
    void sendStartCall(const QString& direction, std::optional<CastCategory> category);
    void sendAnnotationConfigure(const QColor& strokeColor);
    void sendDoNotDisturbStatus();
    void sendSynchronizeStatus();
    void sendStatus(MessageType type, bool enabled);
    void sendBYOMRefresh(const QString& mediaType);

    // Board-control, cast and playback messages; main thread.
    void sendHostController(ControlAction action, const std::optional<QString>& name,
                            const std::optional<QString>& ip, const std::optional<QString>& uid);
    void sendHostTransferRequest();
    void sendHostTransferAbandon();
    void sendHostTransferCancel();
    void sendHostTransfer(ControlAction action);
    void sendCancel(MessageType type, const QString& cmd);
    void sendClientRefresh(const Device& device);
    void sendHostRefreshSettings();
    void sendHostRefreshMode(const std::optional<QString>& ip, const std::optional<QString>& name,
                             const std::optional<QString>& uid);
    void sendDisconnectClient(const std::optional<QString>& name, const std::optional<QString>& ip,
                              const std::optional<QString>& uid);
    void sendDisconnectAll();
    void sendCastRequest(const QString& url, CastCategory category);
    void sendCastRequestResponse(CastResponseAction action, const std::optional<QString>& name,
                                 const std::optional<QString>& ip, const std::optional<QString>& uid);
    void sendCastRequestCancel();
    // Returns at once; the partitions leave from a background queue, kPlayMediaPause apart.
    void sendPlayMediaList(PlayMediaType mediaType);
    void sendPlayMediaIndex(PlayMediaType mediaType);
    // Waits until every list transfer started so far has been handed to the write queue (tests).
    void waitForPlayMediaTransfers();
    // At quit: a list transfer under way stops after the item it is on and its thread ends, before the
    // application's objects (the picture scaling's thread pool among them) go away.
    void endPlayMediaTransfers();

    // WebSockets on which the board sends its screen, camera and microphone. Main thread. The callers
    // connect to the new client's signals themselves; the previous client of the field is released.
    void createMirrorWebSocket();
    void createCameraWebSocket();
    void createAudioMirrorWebSocket();
    // One text frame on mirrorWebSocket.
    void sendWebSocketData(const QJsonObject& message);
    std::shared_ptr<WebSocketClient> mirrorWebSocket;
    std::shared_ptr<WebSocketClient> mirrorCameraWebSocket;
    std::shared_ptr<WebSocketClient> mirrorAudioWebSocket;

    // TCP sockets on which this computer streams video and audio to the board. The connects return at
    // once; the writes run on the encoder's and the capture's threads and may meet a replacing connect.
    void connectToVidoeSocket(const QString& ip);
    void connectToAudioSocket(const QString& ip);
    void sendVideoData(const QByteArray& accessUnit);
    void sendAudioData(const QByteArray& bytes);
    std::shared_ptr<MediaStreamSocket> ifpVideoSocket() const;
    std::shared_ptr<MediaStreamSocket> ifpAudioSocket() const;
    // A 4-byte little-endian length, then the payload.
    static QByteArray videoPacket(const QByteArray& payload);

private:
    outgoing::ClientIdentity ownIdentity();
    std::shared_ptr<WebSocketClient> createWebSocket(quint16 port, const char* logText);
    void closeMirrorWebSockets();
    void connectMediaSocket(bool isVideo, const QString& ip);
    void stopPlayMediaTransfers();

    ClientDescription clientDescription_;
    MediaRegistry* mediaRegistry_ = nullptr;
    UrlProtector urlProtector_;
    std::unique_ptr<SerialQueue> playMediaQueue_;
    std::atomic<bool> playMediaEnding_{false};
    mutable std::mutex mediaSocketMutex_;
    std::shared_ptr<MediaStreamSocket> ifpVideoSocket_;
    std::shared_ptr<MediaStreamSocket> ifpAudioSocket_;

    // ---- end of outgoing messages and media sockets ----

private:
    void connectOutcome(const std::shared_ptr<SocketConnection>& attempt, const Result& result, const QString& host,
                        quint16 port, const QString& name);
    // Does what a transition calls for, in the machine's order.
    void perform(const ConnectionTransition& transition);
    void closeConnection();
    void startHandshakeTimer();
    void startReadingQueue();
    void writeLine(const std::shared_ptr<SocketConnection>& via, const QJsonObject& message);
    void sendTextVia(const std::shared_ptr<SocketConnection>& via, const QString& text,
                     SocketConnection::Completion completion);
    void postConnectFailed();
    // What the state store learns of the board: who was connected, and what was open when it was lost.
    void noteConnectedBoard(const QString& host);
    void noteLostBoard();
    // Runs `work` on the main queue unless this session has gone by then.
    void onMain(std::function<void()> work);

    mutable std::mutex clientMutex_;
    std::shared_ptr<SocketConnection> client_;
    // Counts the changes of client_ (on the main thread, where the lines are handled).
    std::atomic<quint64> clientChanges_{0};
    LineHandler lineHandler_;
    DownloadCanceller* downloadCanceller_ = nullptr;
    std::unique_ptr<Timer> heartbeatTimer_;
    std::unique_ptr<Timer> sendHiTimer_;
    std::unique_ptr<Timer> handshakeTimer_;
    int connectAttempts_ = 0;
    // The board the current connection goes to and the local address the system sent from when it
    // opened (main queue).
    QHostAddress connectionPeer_;
    QHostAddress connectionSource_;
    ConnectionStateMachine machine_;
    // Guards the session's own queued work: gone when the session is.
    std::unique_ptr<QObject> context_;
    std::atomic<quint64> receiveCallbacks_{0};
    std::atomic<quint64> receivedBytes_{0};
    std::atomic<bool> readToEnd_{false};
    std::atomic<quint64> receivePauses_{0};
    std::unique_ptr<IncomingMessageDispatcher> incoming_;
    std::optional<IncomingServices> applicationServices_;
    // Last, so that it is drained first when the session goes away.
    SerialQueue writeQueue_{QString::fromLatin1(kWriteQueueLabel)};
    std::atomic<int> writesInFlight_{0};
};

} // namespace lc
