#include "app/home/HomeSheetOutcome.h"

namespace lc {

HomeSheetAction homeSheetAction(RequestType request, ConfirmType confirm, bool isDoNotDisturbEnable)
{
    using Action = HomeSheetAction;
    // A request taken away by a notification rather than by the user sends nothing to the board; under
    // do-not-disturb the user learns why it went.
    const bool withdrawn = confirm == ConfirmType::dismiss || confirm == ConfirmType::close;
    switch (request) {
    case RequestType::hostControl:
        if (withdrawn)
            return isDoNotDisturbEnable ? Action::showDoNotDisturbAlert : Action::nothing;
        return confirm == ConfirmType::confirm ? Action::approveHostControl : Action::denyHostControl;
    case RequestType::cast:
        if (withdrawn)
            return isDoNotDisturbEnable ? Action::showDoNotDisturbAlert : Action::nothing;
        return confirm == ConfirmType::confirm ? Action::approveCast : Action::denyCast;
    case RequestType::clearAnnotation:
        return confirm == ConfirmType::confirm ? Action::clearAnnotation : Action::nothing;
    case RequestType::disconnect:
        return confirm == ConfirmType::confirm ? Action::confirmDisconnect : Action::nothing;
    case RequestType::clientNeedUpdate:
        return Action::disconnectAndCheckUpdate;
    case RequestType::hostNeedUpdate:
    case RequestType::connectFail:
    case RequestType::connectingFail:
    case RequestType::connectingForbid:
        return Action::disconnect;
    case RequestType::connecting:
        return confirm == ConfirmType::cancel ? Action::cancelConnecting : Action::nothing;
    case RequestType::screenCapturePrivacy:
        // The settings button stands in the cancel position.
        return confirm == ConfirmType::cancel ? Action::openScreenCaptureSettings : Action::nothing;
    case RequestType::clearAll:
    case RequestType::abandonMC:
    case RequestType::alert:
    case RequestType::doNotDisturb:
    case RequestType::disconnectAll:
    case RequestType::orviSetting:
    case RequestType::networkTestInuse:
    case RequestType::connectRetry:
    case RequestType::cameraNotFound:
    case RequestType::downloadOTAFailed:
    case RequestType::downloadMediaFailed:
        return Action::nothing;
    }
    return Action::nothing;
}

const char* describe(HomeSheetAction action)
{
    switch (action) {
    case HomeSheetAction::nothing: return "nothing";
    case HomeSheetAction::approveHostControl: return "approveHostControl";
    case HomeSheetAction::denyHostControl: return "denyHostControl";
    case HomeSheetAction::approveCast: return "approveCast";
    case HomeSheetAction::denyCast: return "denyCast";
    case HomeSheetAction::showDoNotDisturbAlert: return "showDoNotDisturbAlert";
    case HomeSheetAction::clearAnnotation: return "clearAnnotation";
    case HomeSheetAction::confirmDisconnect: return "confirmDisconnect";
    case HomeSheetAction::disconnect: return "disconnect";
    case HomeSheetAction::disconnectAndCheckUpdate: return "disconnectAndCheckUpdate";
    case HomeSheetAction::cancelConnecting: return "cancelConnecting";
    case HomeSheetAction::openScreenCaptureSettings: return "openScreenCaptureSettings";
    }
    return "?";
}

} // namespace lc
