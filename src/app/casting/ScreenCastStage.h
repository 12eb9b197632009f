#pragma once

// Where one screen cast stands once the moderator's admission is settled: waiting for the board to
// choose the transport, signalling with a WebRTC client, the transport up, or over. Kept as a pure
// machine so that the rules that matter can be read and tested as a table: the wait flags clear only
// when the transport is up, the board's touches move the pointer only while it is up, and a cast that
// got as far as a recorder says "bye" exactly once however it ends.

#include <QFlags>

#include <cstdint>

namespace lc {

enum class ScreenCastStage {
    requesting, // the moderator has not approved yet
    starting,   // "startCall" went out; the board has not chosen the transport
    signalling, // a WebRTC client and a recorder exist; offer, answer and candidates go back and forth
    connected,  // ICE connected, or the TCP path started: frames reach the board
    closed,
};

enum class ScreenCastEvent {
    approved,
    clientCreated, // the board's "ready" or "offer"
    tcpStarted,    // the board's "startCallTcp": raw H.264 and sound over TCP, no ICE to wait for
    iceConnected,
    iceLost,       // ICE disconnected, failed or closed
    close,
};

// In the order the window carries them out.
enum class ScreenCastEffect : std::uint32_t {
    disconnectClient = 1u << 0,     // the client of an earlier "ready" or "offer" goes
    clearWaitFlags = 1u << 1,       // needWaitReady and needWaitClose end, the close timer stops
    beginReverseControl = 1u << 2,  // the board's touches reach the pointer
    endReverseControl = 1u << 3,
    sendBye = 1u << 4,              // once the recorder has stopped
    restoreAudioDevices = 1u << 5,
    clearNeedWaitReady = 1u << 6,
};
Q_DECLARE_FLAGS(ScreenCastEffects, ScreenCastEffect)
Q_DECLARE_OPERATORS_FOR_FLAGS(ScreenCastEffects)

class ScreenCastMachine {
public:
    ScreenCastEffects move(ScreenCastEvent event);
    ScreenCastStage stage() const { return stage_; }
    // The board's touches become pointer events only now.
    bool acceptsTouches() const { return stage_ == ScreenCastStage::connected; }

private:
    ScreenCastStage stage_ = ScreenCastStage::requesting;
};

const char* describe(ScreenCastStage stage);

} // namespace lc
