#include "app/casting/ScreenCastStage.h"

namespace lc {

using Stage = ScreenCastStage;
using Effect = ScreenCastEffect;

ScreenCastEffects ScreenCastMachine::move(ScreenCastEvent event)
{
    if (stage_ == Stage::closed)
        return {};
    switch (event) {
    case ScreenCastEvent::approved:
        if (stage_ == Stage::requesting)
            stage_ = Stage::starting;
        return {};
    case ScreenCastEvent::clientCreated: {
        // A board that never approved cannot start a call.
        if (stage_ == Stage::requesting)
            return {};
        ScreenCastEffects effects;
        if (stage_ == Stage::signalling || stage_ == Stage::connected)
            effects |= Effect::disconnectClient;
        if (stage_ == Stage::connected)
            effects |= Effect::endReverseControl;
        stage_ = Stage::signalling;
        return effects;
    }
    case ScreenCastEvent::tcpStarted:
        // The wait flags end a second later (the window's own timer), not here.
        if (stage_ == Stage::requesting || stage_ == Stage::connected)
            return {};
        stage_ = Stage::connected;
        return Effect::beginReverseControl;
    case ScreenCastEvent::iceConnected:
        if (stage_ != Stage::signalling)
            return {};
        stage_ = Stage::connected;
        return ScreenCastEffects(Effect::clearWaitFlags) | Effect::beginReverseControl;
    case ScreenCastEvent::iceLost:
        if (stage_ != Stage::connected)
            return {};
        stage_ = Stage::signalling;
        return Effect::endReverseControl;
    case ScreenCastEvent::close: {
        ScreenCastEffects effects = ScreenCastEffects(Effect::restoreAudioDevices) | Effect::clearNeedWaitReady;
        if (stage_ == Stage::signalling || stage_ == Stage::connected)
            effects |= Effect::sendBye;
        if (stage_ == Stage::connected)
            effects |= Effect::endReverseControl;
        stage_ = Stage::closed;
        return effects;
    }
    }
    return {};
}

const char* describe(ScreenCastStage stage)
{
    switch (stage) {
    case Stage::requesting: return "requesting";
    case Stage::starting: return "starting";
    case Stage::signalling: return "signalling";
    case Stage::connected: return "connected";
    case Stage::closed: return "closed";
    }
    return "?";
}

} // namespace lc
