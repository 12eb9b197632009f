// The screen cast's stages as a table: (stage reached by a sequence, event) -> (stage, effects, whether
// the board's touches reach the pointer).

#include "app/casting/ScreenCastStage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lc {
namespace {

using S = ScreenCastStage;
using Ev = ScreenCastEvent;
using E = ScreenCastEffect;

struct Row {
    std::string name;
    std::vector<Ev> before;
    Ev event;
    S stage;
    ScreenCastEffects effects;
    bool touches;
};

const ScreenCastEffects kCloseAlways = ScreenCastEffects(E::restoreAudioDevices) | E::clearNeedWaitReady;

TEST(ScreenCastStage, MovesAsTheTableSays)
{
    const std::vector<Ev> signalling{Ev::approved, Ev::clientCreated};
    const std::vector<Ev> connected{Ev::approved, Ev::clientCreated, Ev::iceConnected};
    const std::vector<Row> rows{
        {"approval waits for the board's transport", {}, Ev::approved, S::starting, {}, false},
        {"ready before approval is ignored", {}, Ev::clientCreated, S::requesting, {}, false},
        {"ready after approval signals", {Ev::approved}, Ev::clientCreated, S::signalling, {}, false},
        {"a second ready replaces the client", signalling, Ev::clientCreated, S::signalling, E::disconnectClient, false},
        {"a ready while connected replaces the client and takes the touches back", connected, Ev::clientCreated,
         S::signalling, ScreenCastEffects(E::disconnectClient) | E::endReverseControl, false},
        {"ICE connected clears the wait flags and lets touches through", signalling, Ev::iceConnected, S::connected,
         ScreenCastEffects(E::clearWaitFlags) | E::beginReverseControl, true},
        {"ICE connected twice changes nothing", connected, Ev::iceConnected, S::connected, {}, true},
        {"ICE connected before a client is ignored", {Ev::approved}, Ev::iceConnected, S::starting, {}, false},
        {"ICE lost takes the touches back", connected, Ev::iceLost, S::signalling, E::endReverseControl, false},
        {"ICE lost while signalling changes nothing", signalling, Ev::iceLost, S::signalling, {}, false},
        {"closing before the transport sends no bye", {Ev::approved}, Ev::close, S::closed, kCloseAlways, false},
        {"closing while requesting sends no bye", {}, Ev::close, S::closed, kCloseAlways, false},
        {"closing while signalling sends bye", signalling, Ev::close, S::closed, kCloseAlways | E::sendBye, false},
        {"closing while connected sends bye and takes the touches back", connected, Ev::close, S::closed,
         kCloseAlways | E::sendBye | E::endReverseControl, false},
        {"the TCP path lets touches through at once", {Ev::approved}, Ev::tcpStarted, S::connected, E::beginReverseControl,
         true},
        {"the TCP path before approval is ignored", {}, Ev::tcpStarted, S::requesting, {}, false},
        {"a second TCP start changes nothing", {Ev::approved, Ev::tcpStarted}, Ev::tcpStarted, S::connected, {}, true},
        {"closing the TCP path sends bye once", {Ev::approved, Ev::tcpStarted}, Ev::close, S::closed,
         kCloseAlways | E::sendBye | E::endReverseControl, false},
        {"a second close does nothing", {Ev::approved, Ev::clientCreated, Ev::close}, Ev::close, S::closed, {}, false},
        {"nothing moves a closed cast", {Ev::close}, Ev::clientCreated, S::closed, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScreenCastMachine machine;
        for (Ev event : row.before)
            machine.move(event);
        const ScreenCastEffects effects = machine.move(row.event);
        EXPECT_EQ(std::string(describe(machine.stage())), describe(row.stage));
        EXPECT_EQ(effects.toInt(), row.effects.toInt());
        EXPECT_EQ(machine.acceptsTouches(), row.touches);
    }
}

} // namespace
} // namespace lc
