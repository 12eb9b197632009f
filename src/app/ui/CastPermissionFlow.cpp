#include "app/ui/CastPermissionFlow.h"

namespace lc {

using Effect = CastPermissionEffect;
using Answer = CastAnswer;

CastPermissionEffects CastPermissionFlow::sendRequest()
{
    if (isAskPermission_)
        return {};
    isAskPermission_ = true;
    armed_ = CastAnswers(Answer::feedback) | Answer::forbid | Answer::approve | Answer::deny | Answer::cancel |
             Answer::doNotDisturb;
    phase_ = CastPermissionPhase::requestSent;
    return Effect::sendRequest;
}

CastPermissionEffects CastPermissionFlow::move(CastPermissionEvent event, const CastPermissionInput& input)
{
    switch (event) {
    case CastPermissionEvent::load:
        if (phase_ != CastPermissionPhase::idle)
            return {};
        isAskPermission_ = false;
        if (input.needWaitClose) {
            phase_ = CastPermissionPhase::waitingForPreviousCast;
            return {};
        }
        return sendRequest();
    case CastPermissionEvent::previousCastClosed:
        // Acted on whether or not the window was waiting; the later of the close and the time-out finds
        // the request already sent.
        return CastPermissionEffects(Effect::clearCloseWait) | sendRequest();
    case CastPermissionEvent::feedback:
        if (!armed_.testFlag(Answer::feedback))
            return {};
        armed_.setFlag(Answer::feedback, false);
        if (!input.hasName)
            return {};
        phase_ = CastPermissionPhase::moderatorDeciding;
        return Effect::showWaitSheet;
    case CastPermissionEvent::forbid:
        if (!armed_.testFlag(Answer::forbid))
            return {};
        armed_ &= CastAnswers(Answer::doNotDisturb);
        if (!input.hasCategory)
            return {};
        phase_ = CastPermissionPhase::refused;
        return Effect::showForbidAlert;
    case CastPermissionEvent::approve:
        if (!armed_.testFlag(Answer::approve))
            return {};
        armed_ &= ~(CastAnswers(Answer::approve) | Answer::deny | Answer::cancel | Answer::doNotDisturb);
        phase_ = CastPermissionPhase::approved;
        return Effect::startCast;
    case CastPermissionEvent::deny: {
        if (!armed_.testFlag(Answer::deny))
            return {};
        armed_ &= ~(CastAnswers(Answer::approve) | Answer::deny | Answer::cancel);
        phase_ = CastPermissionPhase::refused;
        CastPermissionEffects effects = Effect::showDenyAlert;
        if (postsStopOnDeny_)
            effects |= Effect::postStopScreenMirror;
        return effects;
    }
    case CastPermissionEvent::cancel:
        if (!armed_.testFlag(Answer::cancel))
            return {};
        armed_ &= ~(CastAnswers(Answer::approve) | Answer::deny | Answer::cancel);
        phase_ = CastPermissionPhase::cancelled;
        return Effect::closeWindow;
    case CastPermissionEvent::doNotDisturb:
        if (!armed_.testFlag(Answer::doNotDisturb) || !input.isDoNotDisturbEnable || input.isHost)
            return {};
        return CastPermissionEffects(Effect::postCloseAllAlertview) | Effect::showDoNotDisturbAlert;
    case CastPermissionEvent::contentFailed:
        // Whatever was pending is pointless now; a forbid and do-not-disturb still reach the window.
        armed_ &= ~(CastAnswers(Answer::feedback) | Answer::approve | Answer::deny | Answer::cancel);
        phase_ = CastPermissionPhase::refused;
        return Effect::showContentFailedAlert;
    }
    return {};
}

const char* describe(CastPermissionPhase phase)
{
    switch (phase) {
    case CastPermissionPhase::idle: return "idle";
    case CastPermissionPhase::waitingForPreviousCast: return "waiting for the previous cast";
    case CastPermissionPhase::requestSent: return "request sent";
    case CastPermissionPhase::moderatorDeciding: return "moderator deciding";
    case CastPermissionPhase::approved: return "approved";
    case CastPermissionPhase::refused: return "refused";
    case CastPermissionPhase::cancelled: return "cancelled";
    }
    return "?";
}

} // namespace lc
