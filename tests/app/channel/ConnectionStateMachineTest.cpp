#include "app/channel/ConnectionStateMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lc {
namespace {

using Event = ConnectionEvent;
using Effect = ConnectionEffect;
using Link = ConnectionState::Link;
using Step = ConnectionStep;

// Named starting points of a connection's life.
ConnectionState idle()
{
    return {};
}

ConnectionState connecting(bool wanted = true)
{
    ConnectionState state;
    state.link = Link::connecting;
    state.wanted = wanted;
    return state;
}

ConnectionState justConnected(bool wanted = true)
{
    ConnectionState state = connecting(wanted);
    state.link = Link::open;
    state.alive = true;
    return state;
}

ConnectionState waitingForHostInfo(bool wanted = true)
{
    ConnectionState state = justConnected(wanted);
    state.ackReceived = true;
    state.boardMessageReceived = true;
    state.clientInfoSent = true;
    return state;
}

ConnectionState admitted()
{
    ConnectionState state = waitingForHostInfo(false);
    state.hostInfoReceived = true;
    state.link = Link::admitted;
    return state;
}

template <typename Change>
ConnectionState with(ConnectionState state, Change change)
{
    change(state);
    return state;
}

ConnectionState lost(ConnectionState from)
{
    from.link = Link::none;
    from.alive = false;
    from.ackReceived = from.boardMessageReceived = from.passwordRequested = false;
    from.clientInfoSent = from.hostInfoReceived = false;
    return from;
}

struct Row {
    const char* name;
    ConnectionState from;
    Event event;
    ConnectionState to;
    ConnectionEffects effects;
    std::optional<HandshakeStall> stall = std::nullopt;
};

std::string describeEffects(ConnectionEffects effects)
{
    return std::to_string(effects.toInt());
}

TEST(ConnectionStateMachine, EveryTransitionAsATable)
{
    const ConnectionEffects none;
    const ConnectionEffects started{Effect::noteConnectedBoard, Effect::startKeepalive, Effect::startReading,
                                    Effect::startHandshakeWatch};
    const ConnectionEffects failed{Effect::closeConnection, Effect::reportConnectFailed};
    const ConnectionEffects lostBoard{Effect::noteLostBoard, Effect::closeConnection, Effect::reportHeartbeatFailed};
    const auto disconnecting = [](ConnectionState s) { s.disconnecting = true; return s; };
    const auto ending = [](ConnectionState s) { s.ending = true; s.wanted = false; return s; };

    const std::vector<Row> rows = {
        // Connecting.
        {"a window wants an attempt", idle(), Event::attemptWanted, with(idle(), [](auto& s) { s.wanted = true; }), none},
        {"a new attempt replaces an admitted session's facts", admitted(), Event::connectStarted, connecting(false), none},
        {"success of a wanted attempt starts the watches", connecting(), Event::connectSucceeded, justConnected(), started},
        {"success nobody waits for starts nothing", connecting(false), Event::connectSucceeded, idle(), none},
        {"success of no attempt is ignored", idle(), Event::connectSucceeded, idle(), none},
        {"failure of a wanted attempt is reported", connecting(), Event::connectFailed,
         with(idle(), [](auto& s) { s.wanted = true; }), failed},
        {"failure nobody waits for is dropped silently", connecting(false), Event::connectFailed, idle(), none},
        // The handshake.
        {"the first ack", justConnected(), Event::ackReceived, with(justConnected(), [](auto& s) { s.ackReceived = true; }), none},
        {"an ack without a connection changes nothing", idle(), Event::ackReceived, idle(), none},
        {"the board's first message", justConnected(), Event::boardMessageReceived,
         with(justConnected(), [](auto& s) { s.boardMessageReceived = true; }), none},
        {"the board asks for the password: no time limit while the user types", justConnected(),
         Event::passwordRequested, with(justConnected(), [](auto& s) { s.passwordRequested = true; }),
         {Effect::stopHandshakeWatch}},
        {"clientInfo gives the board a fresh watch", justConnected(), Event::clientInfoSent,
         with(justConnected(), [](auto& s) { s.clientInfoSent = true; }), {Effect::restartHandshakeWatch}},
        {"clientInfo without a connection watches nothing", idle(), Event::clientInfoSent,
         with(idle(), [](auto& s) { s.clientInfoSent = true; }), none},
        {"hostInfo without the address leaves the handshake open", waitingForHostInfo(), Event::hostInfoReceived,
         with(waitingForHostInfo(), [](auto& s) { s.hostInfoReceived = true; }), none},
        {"admission ends the watch", waitingForHostInfo(), Event::admitted,
         with(waitingForHostInfo(), [](auto& s) { s.link = Link::admitted; }), {Effect::stopHandshakeWatch}},
        {"another protocol generation: the attempt is no longer wanted", waitingForHostInfo(), Event::protocolMismatch,
         waitingForHostInfo(false), none},
        {"another protocol generation ends an automatic reconnection", with(waitingForHostInfo(), [](auto& s) { s.autoReconnect = true; }),
         Event::protocolMismatch, waitingForHostInfo(false), none},
        // The handshake watch, one reason per step.
        {"no byte at all", justConnected(), Event::handshakeTimedOut, lost(justConnected()),
         ConnectionEffects{Effect::logHandshakeReason} | failed, HandshakeStall::noAck},
        {"acked, no board message", with(justConnected(), [](auto& s) { s.ackReceived = true; }),
         Event::handshakeTimedOut, lost(justConnected()), ConnectionEffects{Effect::logHandshakeReason} | failed,
         HandshakeStall::noBoardMessage},
        {"board message, no clientInfo",
         with(justConnected(), [](auto& s) { s.ackReceived = s.boardMessageReceived = true; }),
         Event::handshakeTimedOut, lost(justConnected()), ConnectionEffects{Effect::logHandshakeReason} | failed,
         HandshakeStall::clientInfoNotSent},
        {"clientInfo, no hostInfo", waitingForHostInfo(), Event::handshakeTimedOut, lost(waitingForHostInfo()),
         ConnectionEffects{Effect::logHandshakeReason} | failed, HandshakeStall::noHostInfo},
        {"a board message before the ack still blames the ack",
         with(justConnected(), [](auto& s) { s.boardMessageReceived = s.clientInfoSent = true; }),
         Event::handshakeTimedOut, lost(justConnected()), ConnectionEffects{Effect::logHandshakeReason} | failed,
         HandshakeStall::noAck},
        {"a stall nobody waits for is only logged", justConnected(false), Event::handshakeTimedOut,
         justConnected(false), {Effect::logHandshakeReason}, HandshakeStall::noAck},
        // Keepalive and heartbeat.
        {"a check after an ack passes and needs the next one", admitted(), Event::heartbeatDue,
         with(admitted(), [](auto& s) { s.alive = false; }), none},
        {"a check that passes ends the disconnecting state", disconnecting(admitted()), Event::heartbeatDue,
         with(admitted(), [](auto& s) { s.alive = false; }), none},
        {"a check without an ack loses the board", with(admitted(), [](auto& s) { s.alive = false; }),
         Event::heartbeatDue, disconnecting(lost(admitted())), lostBoard},
        {"a failed hi forces the check at once", admitted(), Event::hiFailed, disconnecting(lost(admitted())), lostBoard},
        {"a failed hi while disconnecting leaves it to the regular check", disconnecting(admitted()), Event::hiFailed,
         disconnecting(admitted()), none},
        // This side ends the session: its goodbye may still go out, nothing the connection reports counts.
        {"the user leaves: the watches stop and nothing reconnects", with(admitted(), [](auto& s) { s.wanted = true; }),
         Event::sessionEnding, ending(admitted()), {Effect::stopKeepalive, Effect::stopHandshakeWatch}},
        {"a lost session being left keeps its reconnection", with(idle(), [](auto& s) { s.autoReconnect = true; }),
         Event::sessionEnding, with(ending(idle()), [](auto& s) { s.autoReconnect = true; }),
         {Effect::stopKeepalive, Effect::stopHandshakeWatch}},
        {"the moderator's removal ends the session and any reconnection",
         with(admitted(), [](auto& s) { s.autoReconnect = true; }), Event::removedByModerator,
         with(ending(admitted()), [](auto& s) { s.alive = false; }), {Effect::stopKeepalive, Effect::stopHandshakeWatch}},
        {"a check after the goodbye loses nothing", with(ending(admitted()), [](auto& s) { s.alive = false; }),
         Event::heartbeatDue, with(ending(admitted()), [](auto& s) { s.alive = false; }), none},
        {"a hi that fails after the goodbye forces nothing", ending(admitted()), Event::hiFailed, ending(admitted()), none},
        {"the ended session's close changes nothing more", ending(admitted()), Event::disconnectRequested,
         ending(idle()), {Effect::closeConnection}},
        {"a new attempt starts afresh", ending(idle()), Event::connectStarted, connecting(false), none},
        // What the windows and the reconnection ask for.
        {"the password sheet is up", justConnected(), Event::passwordSheetShown,
         with(justConnected(), [](auto& s) { s.passwordSheetShown = true; }), none},
        {"a lost session is re-established", idle(), Event::autoReconnectBegan,
         with(idle(), [](auto& s) { s.autoReconnect = true; }), none},
        {"the cast request carries the reconnection once", with(admitted(), [](auto& s) { s.autoReconnect = true; }),
         Event::autoReconnectReported, admitted(), none},
        {"disconnect keeps what the windows asked for", with(waitingForHostInfo(), [](auto& s) {
             s.autoReconnect = s.passwordSheetShown = true;
         }),
         Event::disconnectRequested, with(idle(), [](auto& s) {
             s.wanted = s.autoReconnect = s.passwordSheetShown = true;
         }),
         {Effect::closeConnection}},
        {"disconnect twice", idle(), Event::disconnectRequested, idle(), {Effect::closeConnection}},
        // The network no longer reaches the board the way the connection went.
        {"a moved route fails the attempt a window waits for", connecting(), Event::routeChanged,
         with(idle(), [](auto& s) { s.wanted = true; }), {Effect::closeConnection, Effect::reportConnectFailed}},
        {"a moved route fails a wanted handshake too", waitingForHostInfo(), Event::routeChanged,
         with(idle(), [](auto& s) { s.wanted = true; }), {Effect::closeConnection, Effect::reportConnectFailed}},
        {"a moved route closes an attempt nobody waits for quietly", connecting(false), Event::routeChanged, idle(),
         {Effect::closeConnection}},
        {"a moved route under no link only closes what is left", with(idle(), [](auto& s) { s.wanted = true; }),
         Event::routeChanged, with(idle(), [](auto& s) { s.wanted = true; }), {Effect::closeConnection}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ConnectionStateMachine machine;
        machine.reset(row.from);
        const ConnectionTransition transition = machine.advance(row.event);
        EXPECT_EQ(machine.state().packed(), row.to.packed())
            << describe(machine.step()) << " instead of " << describe(row.to.step());
        EXPECT_EQ(transition.effects, row.effects) << describeEffects(transition.effects);
        EXPECT_EQ(transition.stall, row.stall);
    }
}

TEST(ConnectionStateMachine, StepsOfAWholeSessionAndItsLoss)
{
    ConnectionStateMachine machine;
    std::vector<Step> steps;
    for (const Event event : {Event::attemptWanted, Event::connectStarted, Event::connectSucceeded, Event::ackReceived,
                              Event::boardMessageReceived, Event::passwordRequested, Event::clientInfoSent,
                              Event::hostInfoReceived, Event::admitted, Event::attemptSettled, Event::heartbeatDue,
                              Event::heartbeatDue, Event::autoReconnectBegan}) {
        machine.advance(event);
        steps.push_back(machine.step());
    }
    const std::vector<Step> expected = {Step::disconnected,     Step::connecting,           Step::awaitingAck,
                                        Step::awaitingBoardMessage, Step::awaitingClientInfo, Step::awaitingPassword,
                                        Step::awaitingHostInfo, Step::awaitingHostInfo,     Step::connected,
                                        Step::connected,        Step::connected,            Step::disconnected,
                                        Step::reconnecting};
    EXPECT_EQ(steps, expected);
    EXPECT_TRUE(machine.state().disconnecting);
}

TEST(ConnectionStateMachine, ViewsSurviveThePackedSnapshot)
{
    ConnectionState state = admitted();
    state.disconnecting = state.autoReconnect = state.passwordSheetShown = state.ending = true;
    EXPECT_EQ(ConnectionState::unpacked(state.packed()), state);
}

} // namespace
} // namespace lc
