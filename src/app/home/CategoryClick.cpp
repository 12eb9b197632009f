#include "app/home/CategoryClick.h"

namespace lc {

namespace {

using Effect = ClickEffect;

constexpr const char* kNoCameraKey = "NoAvailableCameraDescription";
constexpr const char* kSynchronizePermissionKey = "SynchronizePermissionCloseDescription";
constexpr const char* kSynchronizeDisabledKey = "SynchronizeDisableDescription";

// Camera and screen stream this computer's media to the board: the board must close that cast before
// the next feature starts.
bool streamsToBoard(FeatureCategory feature)
{
    return feature == FeatureCategory::camera || feature == FeatureCategory::screen;
}

void refuse(CategoryClickOutcome& outcome, const char* alertKey)
{
    outcome.active = FeatureCategory::none;
    outcome.needWaitReady = false;
    outcome.effects |= Effect::refreshButtons | Effect::homeAlert;
    outcome.alertKey = alertKey;
}

void screenProcedure(const CategoryClickInput& input, CategoryClickOutcome& outcome)
{
    bool on = input.screenButtonOn || input.isAutoReconnect;
    if (!input.screenCaptureAllowed) {
        outcome.effects |= Effect::privacyAlert;
        on = false;
    }
    outcome.screenButtonOn = on;
    if (on) {
        outcome.effects |= Effect::screenTitleMirroring;
        if (input.isAutoReconnect) {
            outcome.effects |= Effect::restoreLastScreen;
            outcome.opens = ClickOpens::screenWindow;
        } else if (input.remembered == RememberedScreen::extendedDisplay) {
            outcome.opens = ClickOpens::extendedDisplay;
        } else if (input.remembered == RememberedScreen::display) {
            outcome.opens = ClickOpens::rememberedDisplay;
        } else {
            outcome.opens = ClickOpens::contentChooser;
        }
        return;
    }
    outcome.effects |= Effect::screenTitleMirror | Effect::refreshButtons | Effect::postCloseCastRequestView;
    outcome.active = FeatureCategory::none;
    outcome.needWaitReady = false;
}

} // namespace

CategoryClickOutcome decideCategoryClick(FeatureCategory clicked, const CategoryClickInput& input)
{
    CategoryClickOutcome outcome{input.active, input.last, input.needWaitClose, input.needWaitReady, std::nullopt, {},
                                 nullptr, ClickOpens::nothing};
    if (!input.hasConnection) {
        outcome.effects = Effect::reportNoConnection;
        return outcome;
    }
    outcome.effects |= Effect::cancelCloseWait;
    if (streamsToBoard(input.active)) {
        outcome.needWaitClose = true;
        outcome.effects |= Effect::startCloseWait;
    }
    if (clicked != input.active) {
        outcome.effects |= Effect::postCloseCastView | Effect::refreshButtons;
        outcome.active = clicked;
        outcome.last = clicked;
    } else if (clicked == FeatureCategory::screen) {
        outcome.effects |= Effect::postCloseCastView;
    }
    // The board view never clears an opening flag of its own, so it does not set one: the buttons would
    // stay disabled for the rest of the session.
    if (streamsToBoard(clicked))
        outcome.needWaitReady = true;

    switch (clicked) {
    case FeatureCategory::camera:
        if (!input.hasCamera) {
            refuse(outcome, kNoCameraKey);
            break;
        }
        outcome.effects |= Effect::enableCameraMicrophone;
        outcome.opens = ClickOpens::cameraWindow;
        break;
    case FeatureCategory::IFP:
        if (!input.synchronizePermission || !(input.synchronizeStatus || input.isHost)) {
            refuse(outcome, input.synchronizePermission ? kSynchronizeDisabledKey : kSynchronizePermissionKey);
            outcome.effects |= Effect::clearAutoReconnect;
            break;
        }
        outcome.effects |= Effect::resetStartCallTcp;
        outcome.opens = ClickOpens::ifpWindow;
        if (!outcome.needWaitClose && input.webRTCSynchronization)
            outcome.effects |= Effect::sendStartCallDown;
        break;
    case FeatureCategory::screen:
        screenProcedure(input, outcome);
        break;
    case FeatureCategory::image:
        if (input.isAutoReconnect) {
            outcome.effects |= Effect::restoreLastImages;
            outcome.opens = ClickOpens::imageWindow;
        } else {
            outcome.opens = ClickOpens::imagePicker;
        }
        break;
    case FeatureCategory::video:
        if (input.isAutoReconnect) {
            outcome.effects |= Effect::restoreLastVideos;
            outcome.opens = ClickOpens::videoWindow;
        } else {
            outcome.opens = ClickOpens::videoPicker;
        }
        break;
    case FeatureCategory::none:
        if (input.isAutoReconnect)
            outcome.effects |= Effect::clearAutoReconnect;
        break;
    }
    return outcome;
}

const char* describe(ClickOpens opens)
{
    switch (opens) {
    case ClickOpens::nothing: return "nothing";
    case ClickOpens::cameraWindow: return "camera window";
    case ClickOpens::ifpWindow: return "board view window";
    case ClickOpens::screenWindow: return "screen window";
    case ClickOpens::extendedDisplay: return "extended display";
    case ClickOpens::rememberedDisplay: return "remembered display";
    case ClickOpens::contentChooser: return "content chooser";
    case ClickOpens::imageWindow: return "image window";
    case ClickOpens::imagePicker: return "image picker";
    case ClickOpens::videoWindow: return "video window";
    case ClickOpens::videoPicker: return "video picker";
    }
    return "?";
}

} // namespace lc
