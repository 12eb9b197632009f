#pragma once

// The moderator's admission of one cast, as the casting windows follow it: the request goes out once
// (at once, or when the board has closed the previous cast or the wait for it timed out), and the
// board's answers (feedback, forbid, approve, deny, the user's cancel, do-not-disturb) each disarm the
// answers they make pointless before they act. Kept as a pure machine so that it reads, and is tested,
// as a table of (phase, armed answers, event) -> (phase, armed answers, effects); CastPermissionRequest
// carries the effects out for a window.

#include <QFlags>

#include <cstdint>

namespace lc {

enum class CastPermissionPhase {
    idle,                   // the window has not loaded yet
    waitingForPreviousCast, // the board is still closing the previous cast
    requestSent,
    moderatorDeciding,      // the waiting sheet names the moderator
    approved,
    refused,                // a forbid or deny alert is shown
    cancelled,
};

// The board's answers a window listens for; each is armed when the request goes out.
enum class CastAnswer : std::uint32_t {
    feedback = 1u << 0,
    forbid = 1u << 1,
    approve = 1u << 2,
    deny = 1u << 3,
    cancel = 1u << 4,
    doNotDisturb = 1u << 5,
};
Q_DECLARE_FLAGS(CastAnswers, CastAnswer)
Q_DECLARE_OPERATORS_FOR_FLAGS(CastAnswers)

enum class CastPermissionEvent {
    load,               // the window's view loaded
    previousCastClosed, // the board's "webrtc" close, or the ten-second wait ran out
    feedback,           // "castRequestFeedbackName"
    forbid,             // "castRequestForbid"
    approve,
    deny,
    cancel,             // the waiting sheet's cancel, or the home window withdrew the request
    doNotDisturb,       // "updateDoNotDisturb"
    contentFailed,      // the board could not play what a media cast sent it
};

// In the order a window carries them out.
enum class CastPermissionEffect : std::uint32_t {
    clearCloseWait = 1u << 0,         // the ten-second timer stops, needWaitClose = false
    sendRequest = 1u << 1,            // "castRequest" "request"
    showWaitSheet = 1u << 2,          // names the moderator
    showForbidAlert = 1u << 3,        // "VideoQuantityLimitName" or "CastQuantityLimitName"
    postStopScreenMirror = 1u << 4,
    showDenyAlert = 1u << 5,
    startCast = 1u << 6,              // the approved start ("startCall" "up")
    closeWindow = 1u << 7,
    postCloseAllAlertview = 1u << 8,
    showDoNotDisturbAlert = 1u << 9,
    showContentFailedAlert = 1u << 10, // "MediaContentFailedName"
};
Q_DECLARE_FLAGS(CastPermissionEffects, CastPermissionEffect)
Q_DECLARE_OPERATORS_FOR_FLAGS(CastPermissionEffects)

struct CastPermissionInput {
    bool needWaitClose = false;     // at load
    bool hasName = true;            // feedback: a moderator's name came with it
    bool hasCategory = true;        // forbid: a category came with it
    bool isDoNotDisturbEnable = false;
    bool isHost = false;
};

class CastPermissionFlow {
public:
    // The screen windows tell the home window that a denied cast is over; the camera window does not.
    explicit CastPermissionFlow(bool postsStopScreenMirrorOnDeny = true) : postsStopOnDeny_(postsStopScreenMirrorOnDeny) {}

    CastPermissionEffects move(CastPermissionEvent event, const CastPermissionInput& input = {});

    CastPermissionPhase phase() const { return phase_; }
    CastAnswers armed() const { return armed_; }
    // The request went out (once per window).
    bool isAskPermission() const { return isAskPermission_; }

private:
    CastPermissionEffects sendRequest();

    bool postsStopOnDeny_;
    CastPermissionPhase phase_ = CastPermissionPhase::idle;
    CastAnswers armed_;
    bool isAskPermission_ = false;
};

const char* describe(CastPermissionPhase phase);

} // namespace lc
