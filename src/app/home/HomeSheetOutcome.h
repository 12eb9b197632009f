#pragma once

// What the home page does when one of its sheets closes, by the kind of request and how it ended. Kept
// as a pure decision so that it can be tested as a table of (request type x confirm type) -> action.

#include "app/ui/AlertSheet.h"

namespace lc {

enum class HomeSheetAction {
    nothing,
    approveHostControl,   // "hostController" "transfer" "approve", then this computer is no host
    denyHostControl,
    approveCast,          // "castRequest" "response" "approve"
    denyCast,
    showDoNotDisturbAlert,
    clearAnnotation,      // {"type":"clearAnnotation","action":"all"}
    confirmDisconnect,    // the remembered BYOM media are forgotten, then the teardown
    disconnect,           // the teardown
    disconnectAndCheckUpdate,
    cancelConnecting,     // no attempt is wanted any more, then the teardown
    openScreenCaptureSettings,
};

HomeSheetAction homeSheetAction(RequestType request, ConfirmType confirm, bool isDoNotDisturbEnable);

const char* describe(HomeSheetAction action);

} // namespace lc
