#pragma once

// What a click on a feature category means, decided without touching anything: which checks it passes,
// whether the feature still streaming this computer's camera or screen must be closed first (and the
// board's confirmation awaited), what the state store records, which alert explains a refusal and what
// opens. The home page carries the effects out in their order. Kept apart so that it can be tested as a
// table of (active feature, clicked category, wait flags, connection, permissions) -> (state, effects).

#include "app/core/FeatureCategory.h"

#include <QFlags>

#include <cstdint>
#include <optional>

namespace lc {

// The screen choice the user asked the content chooser to remember.
enum class RememberedScreen { none, extendedDisplay, display };

struct CategoryClickInput {
    FeatureCategory active = FeatureCategory::none;
    FeatureCategory last = FeatureCategory::none;
    bool needWaitClose = false;
    bool needWaitReady = false;
    bool hasConnection = true;
    bool hasCamera = true;
    bool synchronizePermission = true;
    bool synchronizeStatus = true;
    bool isHost = false;
    bool screenCaptureAllowed = true;
    // The click is the home page's own, reopening the lost session's feature.
    bool isAutoReconnect = false;
    bool webRTCSynchronization = true;
    // The screen button after the click toggled it.
    bool screenButtonOn = false;
    RememberedScreen remembered = RememberedScreen::none;
};

// In the order the home page carries them out.
enum class ClickEffect : std::uint32_t {
    reportNoConnection = 1u << 0,      // log, post "socketDisconnected"; nothing else happens
    cancelCloseWait = 1u << 1,         // the 10 s timer of an earlier click stops
    startCloseWait = 1u << 2,          // needWaitClose = true and the 10 s timer
    postCloseCastView = 1u << 3,
    refreshButtons = 1u << 4,
    clearAutoReconnect = 1u << 5,
    homeAlert = 1u << 6,               // alertKey
    enableCameraMicrophone = 1u << 7,
    resetStartCallTcp = 1u << 8,
    sendStartCallDown = 1u << 9,       // after the board-view window opened
    restoreLastScreen = 1u << 10,      // the last screen content becomes the current one
    restoreLastImages = 1u << 11,
    restoreLastVideos = 1u << 12,
    privacyAlert = 1u << 13,           // screen recording is not allowed
    postCloseCastRequestView = 1u << 14,
    screenTitleMirroring = 1u << 15,   // the screen button reads "HomeMirroringButtonTitle"
    screenTitleMirror = 1u << 16,      // the screen button reads "HomeMirrorButtonTitle"
};
Q_DECLARE_FLAGS(ClickEffects, ClickEffect)
Q_DECLARE_OPERATORS_FOR_FLAGS(ClickEffects)

enum class ClickOpens {
    nothing,
    cameraWindow,
    ifpWindow,
    screenWindow,         // with the content already recorded (a restoration)
    extendedDisplay,
    rememberedDisplay,
    contentChooser,
    imageWindow,          // the last list (a restoration)
    imagePicker,
    videoWindow,
    videoPicker,
};

struct CategoryClickOutcome {
    FeatureCategory active = FeatureCategory::none;
    FeatureCategory last = FeatureCategory::none;
    bool needWaitClose = false;
    bool needWaitReady = false;
    std::optional<bool> screenButtonOn;
    ClickEffects effects;
    const char* alertKey = nullptr;
    ClickOpens opens = ClickOpens::nothing;
};

CategoryClickOutcome decideCategoryClick(FeatureCategory clicked, const CategoryClickInput& input);

const char* describe(ClickOpens opens);

} // namespace lc
