#pragma once

// The life of the one connection to a board, in one place: which step of the handshake or session it is
// in and the few facts the windows and the dispatcher read (is a connection wanted, did the board ack
// within the current heartbeat window, is an automatic reconnection under way, is the password sheet
// up). Every change goes through advance(event), which returns what the session must do about it; the
// session does those things and nothing else changes the state. The machine itself does no I/O, so it
// can be tested as a table of (state, event) -> (state, effects).
//
// advance() runs on the main thread only; the views can be read from any thread (a snapshot is
// published after every event).

#include <QFlags>

#include <atomic>
#include <cstdint>
#include <optional>

namespace lc {

enum class ConnectionStep {
    disconnected,         // no connection and none wanted by an automatic reconnection
    reconnecting,         // no connection; an automatic reconnection waits for its next attempt
    connecting,           // the TCP attempt runs
    awaitingAck,          // connected; the board has not acked yet
    awaitingBoardMessage, // acked; the board's "connectPassword" or "connection" has not come
    awaitingPassword,     // the board asked for the pairing password; the user types it
    awaitingClientInfo,   // the board spoke; this side has not sent "clientInfo" yet
    awaitingHostInfo,     // "clientInfo" went out; the board's "hostInfo" has not admitted us yet
    connected,            // admitted by the board
};

enum class ConnectionEvent {
    attemptWanted,        // a window starts a connection attempt and will handle its outcome
    attemptSettled,       // that window has handled the outcome (or given the attempt up)
    connectStarted,       // a new TCP attempt replaced whatever was there
    connectSucceeded,     // the TCP attempt of the current connection succeeded
    connectFailed,        // it failed
    ackReceived,          // an "ack" line
    boardMessageReceived, // "connectPassword" or "connection" from the board
    passwordRequested,    // the board asks for the pairing password (the sheet will show)
    clientInfoSent,
    hostInfoReceived,     // any "hostInfo"
    admitted,             // a "hostInfo" that carried this computer's address
    protocolMismatch,     // a "hostInfo" of another protocol generation: neither the attempt nor a reconnection goes on
    removedByModerator,   // the moderator disconnected this computer
    sessionEnding,        // this side ends the session: its goodbye may still go out, nothing after it counts
    handshakeTimedOut,
    heartbeatDue,         // the periodic heartbeat check
    hiFailed,             // a keepalive "hi" could not be written
    passwordSheetShown,
    passwordSheetClosed,
    autoReconnectBegan,   // the session was lost; the application reconnects on its own
    autoReconnectEnded,   // the user or the reconnection loop gave up, or the user left the board
    autoReconnectReported,// the flag was carried by a cast request, which clears it
    disconnectRequested,  // disconnect(): the connection and its watches end
    routeChanged,         // the network no longer reaches the board the way the connection went
};

// What the session does after an event, in this order: log the handshake's reason, forget the lost
// board's downloads, close the connection, start or stop the watches and the reader, then post.
enum class ConnectionEffect : std::uint32_t {
    logHandshakeReason = 1u << 0,
    noteLostBoard = 1u << 1,
    closeConnection = 1u << 2,
    noteConnectedBoard = 1u << 3,
    startKeepalive = 1u << 4,
    startReading = 1u << 5,
    startHandshakeWatch = 1u << 6,
    restartHandshakeWatch = 1u << 7,
    stopHandshakeWatch = 1u << 8,
    reportConnectFailed = 1u << 9,   // "SocketConnectFailed", "closeCastView"
    reportHeartbeatFailed = 1u << 10, // "heartbeatFailed", "closeCastView"
    stopKeepalive = 1u << 11,
};
Q_DECLARE_FLAGS(ConnectionEffects, ConnectionEffect)
Q_DECLARE_OPERATORS_FOR_FLAGS(ConnectionEffects)

// Why a stalled handshake was given up: the step it stalled in.
enum class HandshakeStall { noAck, noBoardMessage, clientInfoNotSent, noHostInfo };

struct ConnectionState {
    enum class Link : std::uint8_t { none, connecting, open, admitted };
    Link link = Link::none;
    // What the handshake of the open connection has seen so far; the ack can come at any time.
    bool ackReceived = false;
    bool boardMessageReceived = false;
    bool passwordRequested = false;
    bool clientInfoSent = false;
    bool hostInfoReceived = false;
    // A window wants the attempt and handles its outcome ("isConnecting").
    bool wanted = false;
    // Acked (or connected) since the last heartbeat check ("isSocketConnected").
    bool alive = false;
    // From a failed heartbeat check until a later one passes ("isDisconnecting").
    bool disconnecting = false;
    // The application re-establishes a lost session ("isAutoReconnect").
    bool autoReconnect = false;
    bool passwordSheetShown = false;
    // This side ended the session (the user left the board, or the moderator removed this computer):
    // whatever the closing connection reports afterwards (a write that fails, a missed heartbeat) is
    // dropped, until the next connection starts.
    bool ending = false;

    ConnectionStep step() const;
    // The board's "hostInfo" let this computer into the session on the current link.
    bool isAdmitted() const { return link == Link::admitted; }
    std::uint32_t packed() const;
    static ConnectionState unpacked(std::uint32_t bits);
    // The link alone, out of packed bits.
    static Link linkOf(std::uint32_t bits) { return static_cast<Link>(bits & 3u); }
    bool operator==(const ConnectionState&) const = default;
};

struct ConnectionTransition {
    ConnectionEffects effects;
    // Set with logHandshakeReason.
    std::optional<HandshakeStall> stall;
};

class ConnectionStateMachine {
public:
    ConnectionTransition advance(ConnectionEvent event);

    // Views, any thread.
    ConnectionState state() const { return ConnectionState::unpacked(published_.load()); }
    ConnectionStep step() const { return state().step(); }
    // Asked for every line the board sends: the link's bits, without unpacking the rest.
    bool isAdmitted() const { return ConnectionState::linkOf(published_.load()) == ConnectionState::Link::admitted; }

    // Tests start the machine in a given state.
    void reset(const ConnectionState& state = {});

private:
    ConnectionTransition transition(ConnectionEvent event);

    ConnectionState state_;
    std::atomic<std::uint32_t> published_{ConnectionState{}.packed()};
};

const char* describe(ConnectionStep step);
const char* describe(ConnectionEvent event);

} // namespace lc
