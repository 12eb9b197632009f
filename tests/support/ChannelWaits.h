#pragma once

// Waits on the program's side of the control channel, beside the fake board that answers it.

#include "TestUtil.h"

#include "app/channel/SocketManager.h"

namespace lc::test {

// True once the channel sees its socket connected and waits for the board's "ack" to its first "hi".
// The first "hi" is timed from that moment, so a test moving a manual clock to send it waits for this
// first: the board accepting, or "alive" (carried over from a previous board on a switch), can come earlier.
inline bool waitForOpenConnection(int timeoutMs = 20000)
{
    return waitUntil([] { return SocketManager::shared().connectionStep() == ConnectionStep::awaitingAck; }, timeoutMs);
}

// True once the board has admitted `session` (its "hostInfo" carried this computer's address): what a
// test that speaks for the board waits for first, as the session acts on nothing else before.
inline bool waitForAdmission(const SocketManager& session = SocketManager::shared(), int timeoutMs = 10000)
{
    return waitUntil([&] { return session.connectionState().isAdmitted(); }, timeoutMs);
}

} // namespace lc::test
