#include "app/channel/ConnectionStateMachine.h"

#include "platform/foundation/MainQueue.h"

namespace lc {

namespace {

using Link = ConnectionState::Link;
using Effect = ConnectionEffect;

// The state after the connection ended: the link and everything learnt on it go; what the windows and
// the reconnection asked for stays.
void endLink(ConnectionState& state)
{
    state.link = Link::none;
    state.alive = false;
    state.ackReceived = false;
    state.boardMessageReceived = false;
    state.passwordRequested = false;
    state.clientInfoSent = false;
    state.hostInfoReceived = false;
}

bool hasLink(const ConnectionState& state)
{
    return state.link == Link::open || state.link == Link::admitted;
}

HandshakeStall stallOf(ConnectionStep step)
{
    switch (step) {
    case ConnectionStep::awaitingBoardMessage:
        return HandshakeStall::noBoardMessage;
    case ConnectionStep::awaitingPassword:
    case ConnectionStep::awaitingClientInfo:
        return HandshakeStall::clientInfoNotSent;
    case ConnectionStep::awaitingHostInfo:
    case ConnectionStep::connected:
        return HandshakeStall::noHostInfo;
    default:
        return HandshakeStall::noAck;
    }
}

ConnectionTransition doing(ConnectionEffects effects)
{
    return {effects, std::nullopt};
}

constexpr ConnectionEffects kLoseBoard{Effect::noteLostBoard, Effect::closeConnection, Effect::reportHeartbeatFailed};
constexpr ConnectionEffects kFailAttempt{Effect::closeConnection, Effect::reportConnectFailed};

} // namespace

ConnectionStep ConnectionState::step() const
{
    switch (link) {
    case Link::none:
        return autoReconnect ? ConnectionStep::reconnecting : ConnectionStep::disconnected;
    case Link::connecting:
        return ConnectionStep::connecting;
    case Link::admitted:
        return ConnectionStep::connected;
    case Link::open:
        break;
    }
    if (!ackReceived)
        return ConnectionStep::awaitingAck;
    if (!boardMessageReceived)
        return ConnectionStep::awaitingBoardMessage;
    if (!clientInfoSent)
        return passwordRequested ? ConnectionStep::awaitingPassword : ConnectionStep::awaitingClientInfo;
    return ConnectionStep::awaitingHostInfo;
}

std::uint32_t ConnectionState::packed() const
{
    const bool flags[] = {ackReceived, boardMessageReceived, passwordRequested, clientInfoSent,     hostInfoReceived,
                          wanted,      alive,                disconnecting,     autoReconnect,      passwordSheetShown,
                          ending};
    std::uint32_t bits = static_cast<std::uint32_t>(link);
    for (std::size_t i = 0; i < std::size(flags); ++i)
        bits |= static_cast<std::uint32_t>(flags[i]) << (2 + i);
    return bits;
}

ConnectionState ConnectionState::unpacked(std::uint32_t bits)
{
    ConnectionState state;
    state.link = linkOf(bits);
    bool* flags[] = {&state.ackReceived, &state.boardMessageReceived, &state.passwordRequested,
                     &state.clientInfoSent, &state.hostInfoReceived, &state.wanted, &state.alive,
                     &state.disconnecting, &state.autoReconnect, &state.passwordSheetShown, &state.ending};
    for (std::size_t i = 0; i < std::size(flags); ++i)
        *flags[i] = (bits >> (2 + i)) & 1u;
    return state;
}

ConnectionTransition ConnectionStateMachine::advance(ConnectionEvent event)
{
    LC_ASSERT_MAIN_THREAD();
    const ConnectionTransition result = transition(event);
    published_.store(state_.packed());
    return result;
}

void ConnectionStateMachine::reset(const ConnectionState& state)
{
    state_ = state;
    published_.store(state_.packed());
}

ConnectionTransition ConnectionStateMachine::transition(ConnectionEvent event)
{
    ConnectionState& s = state_;
    switch (event) {
    case ConnectionEvent::attemptWanted:
        s.wanted = true;
        return {};
    case ConnectionEvent::attemptSettled:
        s.wanted = false;
        return {};
    case ConnectionEvent::connectStarted:
        endLink(s);
        s.link = Link::connecting;
        s.ending = false;
        return {};
    case ConnectionEvent::connectSucceeded:
        if (s.link != Link::connecting)
            return {};
        if (!s.wanted) {
            // Nobody waits for this attempt any more: it is left alone until the next disconnect.
            s.link = Link::none;
            return {};
        }
        s.link = Link::open;
        s.alive = true;
        return doing({Effect::noteConnectedBoard, Effect::startKeepalive, Effect::startReading, Effect::startHandshakeWatch});
    case ConnectionEvent::connectFailed:
        if (s.link != Link::connecting)
            return {};
        if (!s.wanted) {
            s.link = Link::none;
            return {};
        }
        endLink(s);
        return doing(kFailAttempt);
    case ConnectionEvent::ackReceived:
        if (hasLink(s)) {
            s.alive = true;
            s.ackReceived = true;
        }
        return {};
    case ConnectionEvent::boardMessageReceived:
        if (hasLink(s))
            s.boardMessageReceived = true;
        return {};
    case ConnectionEvent::passwordRequested:
        if (!hasLink(s))
            return {};
        s.passwordRequested = true;
        return doing(Effect::stopHandshakeWatch);
    case ConnectionEvent::clientInfoSent:
        s.clientInfoSent = true;
        // Without a connection there is no handshake to watch: the write has already reported the failure.
        if (!hasLink(s))
            return {};
        return doing(Effect::restartHandshakeWatch);
    case ConnectionEvent::hostInfoReceived:
        if (hasLink(s))
            s.hostInfoReceived = true;
        return {};
    case ConnectionEvent::admitted:
        if (!hasLink(s))
            return {};
        s.link = Link::admitted;
        return doing(Effect::stopHandshakeWatch);
    case ConnectionEvent::protocolMismatch:
        // Trying again cannot help: an automatic reconnection ends here too, so the user keeps the update notice.
        s.wanted = false;
        s.autoReconnect = false;
        return {};
    case ConnectionEvent::removedByModerator:
        s.alive = false;
        s.autoReconnect = false;
        [[fallthrough]];
    case ConnectionEvent::sessionEnding:
        // Nothing reconnects to a board this side has left, whatever its connection reports from now on.
        s.ending = true;
        s.wanted = false;
        s.disconnecting = false;
        return doing({Effect::stopKeepalive, Effect::stopHandshakeWatch});
    case ConnectionEvent::handshakeTimedOut: {
        ConnectionTransition result{{Effect::logHandshakeReason}, stallOf(s.step())};
        if (!s.wanted)
            return result;
        endLink(s);
        result.effects |= kFailAttempt;
        return result;
    }
    case ConnectionEvent::hiFailed:
        if (s.disconnecting || s.ending)
            return {};
        s.alive = false;
        [[fallthrough]];
    case ConnectionEvent::heartbeatDue:
        if (s.ending)
            return {};
        if (s.link != Link::none && s.alive) {
            s.alive = false;
            s.disconnecting = false;
            return {};
        }
        s.disconnecting = true;
        endLink(s);
        return doing(kLoseBoard);
    case ConnectionEvent::passwordSheetShown:
        s.passwordSheetShown = true;
        return {};
    case ConnectionEvent::passwordSheetClosed:
        s.passwordSheetShown = false;
        return {};
    case ConnectionEvent::autoReconnectBegan:
        s.autoReconnect = true;
        return {};
    case ConnectionEvent::autoReconnectEnded:
    case ConnectionEvent::autoReconnectReported:
        s.autoReconnect = false;
        return {};
    case ConnectionEvent::disconnectRequested:
        endLink(s);
        return doing(Effect::closeConnection);
    case ConnectionEvent::routeChanged: {
        // An attempt a window waits for ends as failed, so that the window says so; anything else goes quietly.
        const bool attempt = s.wanted && s.link != Link::none;
        endLink(s);
        return doing(attempt ? kFailAttempt : ConnectionEffects(Effect::closeConnection));
    }
    }
    return {};
}

const char* describe(ConnectionStep step)
{
    switch (step) {
    case ConnectionStep::disconnected: return "disconnected";
    case ConnectionStep::reconnecting: return "reconnecting";
    case ConnectionStep::connecting: return "connecting";
    case ConnectionStep::awaitingAck: return "awaiting ack";
    case ConnectionStep::awaitingBoardMessage: return "awaiting the board's first message";
    case ConnectionStep::awaitingPassword: return "awaiting the password";
    case ConnectionStep::awaitingClientInfo: return "awaiting clientInfo";
    case ConnectionStep::awaitingHostInfo: return "awaiting hostInfo";
    case ConnectionStep::connected: return "connected";
    }
    return "?";
}

const char* describe(ConnectionEvent event)
{
    switch (event) {
    case ConnectionEvent::attemptWanted: return "attemptWanted";
    case ConnectionEvent::attemptSettled: return "attemptSettled";
    case ConnectionEvent::connectStarted: return "connectStarted";
    case ConnectionEvent::connectSucceeded: return "connectSucceeded";
    case ConnectionEvent::connectFailed: return "connectFailed";
    case ConnectionEvent::ackReceived: return "ackReceived";
    case ConnectionEvent::boardMessageReceived: return "boardMessageReceived";
    case ConnectionEvent::passwordRequested: return "passwordRequested";
    case ConnectionEvent::clientInfoSent: return "clientInfoSent";
    case ConnectionEvent::hostInfoReceived: return "hostInfoReceived";
    case ConnectionEvent::admitted: return "admitted";
    case ConnectionEvent::protocolMismatch: return "protocolMismatch";
    case ConnectionEvent::removedByModerator: return "removedByModerator";
    case ConnectionEvent::sessionEnding: return "sessionEnding";
    case ConnectionEvent::handshakeTimedOut: return "handshakeTimedOut";
    case ConnectionEvent::heartbeatDue: return "heartbeatDue";
    case ConnectionEvent::hiFailed: return "hiFailed";
    case ConnectionEvent::passwordSheetShown: return "passwordSheetShown";
    case ConnectionEvent::passwordSheetClosed: return "passwordSheetClosed";
    case ConnectionEvent::autoReconnectBegan: return "autoReconnectBegan";
    case ConnectionEvent::autoReconnectEnded: return "autoReconnectEnded";
    case ConnectionEvent::autoReconnectReported: return "autoReconnectReported";
    case ConnectionEvent::disconnectRequested: return "disconnectRequested";
    case ConnectionEvent::routeChanged: return "routeChanged";
    }
    return "?";
}

} // namespace lc
