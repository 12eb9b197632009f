// The category click as a table: (active feature x clicked category x wait flags x connection x
// permissions) -> (recorded state, effects, what opens), with the view's click filter in front.

#include "app/home/CategoryClick.h"
#include "app/home/HomeView.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace lc {
namespace {

using F = FeatureCategory;
using E = ClickEffect;

struct Row {
    std::string name;
    F active;
    F clicked;
    std::function<void(CategoryClickInput&)> given;
    // Expected; `filtered` rows never reach the decision.
    bool filtered;
    F activeAfter;
    F lastAfter;
    bool needWaitClose;
    bool needWaitReady;
    ClickEffects effects;
    const char* alertKey;
    ClickOpens opens;
};

void none(CategoryClickInput&) {}

const ClickEffects kSwitch = E::cancelCloseWait | E::postCloseCastView | E::refreshButtons;
const ClickEffects kSwitchFromStream = kSwitch | E::startCloseWait;

std::vector<Row> rows()
{
    return {
        // The view's filter: a wait flag, or the running feature clicked again (but screen).
        {"waiting for the close drops every click", F::screen, F::camera,
         [](CategoryClickInput& in) { in.needWaitClose = true; }, true, {}, {}, {}, {}, {}, nullptr, {}},
        {"a window still opening drops every click", F::none, F::image,
         [](CategoryClickInput& in) { in.needWaitReady = true; }, true, {}, {}, {}, {}, {}, nullptr, {}},
        {"the running video is not reopened", F::video, F::video, none, true, {}, {}, {}, {}, {}, nullptr, {}},
        {"the running board view is not reopened", F::IFP, F::IFP, none, true, {}, {}, {}, {}, {}, nullptr, {}},

        {"no channel: only the lost session is reported", F::none, F::camera,
         [](CategoryClickInput& in) { in.hasConnection = false; }, false, F::none, F::none, false, false,
         E::reportNoConnection, nullptr, ClickOpens::nothing},

        {"camera from nothing opens the camera window", F::none, F::camera, none, false, F::camera, F::camera, false,
         true, kSwitch | E::enableCameraMicrophone, nullptr, ClickOpens::cameraWindow},
        {"camera without a camera is refused", F::none, F::camera,
         [](CategoryClickInput& in) { in.hasCamera = false; }, false, F::none, F::camera, false, false,
         kSwitch | E::homeAlert, "NoAvailableCameraDescription", ClickOpens::nothing},
        {"camera while the board view runs: no close wait", F::IFP, F::camera, none, false, F::camera, F::camera, false,
         true, kSwitch | E::enableCameraMicrophone, nullptr, ClickOpens::cameraWindow},
        {"camera while the screen is cast waits for the board's close", F::screen, F::camera, none, false, F::camera,
         F::camera, true, true, kSwitchFromStream | E::enableCameraMicrophone, nullptr, ClickOpens::cameraWindow},

        {"board view with WebRTC asks the board for its screen", F::none, F::IFP, none, false, F::IFP, F::IFP, false,
         false, kSwitch | E::resetStartCallTcp | E::sendStartCallDown, nullptr, ClickOpens::ifpWindow},
        {"board view over TCP asks nothing here", F::none, F::IFP,
         [](CategoryClickInput& in) { in.webRTCSynchronization = false; }, false, F::IFP, F::IFP, false, false,
         kSwitch | E::resetStartCallTcp, nullptr, ClickOpens::ifpWindow},
        {"board view after the camera waits before asking", F::camera, F::IFP, none, false, F::IFP, F::IFP, true, false,
         kSwitchFromStream | E::resetStartCallTcp, nullptr, ClickOpens::ifpWindow},
        {"board view without the synchronize permission", F::none, F::IFP,
         [](CategoryClickInput& in) { in.synchronizePermission = false; in.isHost = true; }, false, F::none, F::IFP,
         false, false, kSwitch | E::homeAlert | E::clearAutoReconnect, "SynchronizePermissionCloseDescription",
         ClickOpens::nothing},
        {"board view with synchronize off", F::none, F::IFP,
         [](CategoryClickInput& in) { in.synchronizeStatus = false; }, false, F::none, F::IFP, false, false,
         kSwitch | E::homeAlert | E::clearAutoReconnect, "SynchronizeDisableDescription", ClickOpens::nothing},
        {"board view with synchronize off is allowed to the host", F::none, F::IFP,
         [](CategoryClickInput& in) { in.synchronizeStatus = false; in.isHost = true; }, false, F::IFP, F::IFP, false,
         false, kSwitch | E::resetStartCallTcp | E::sendStartCallDown, nullptr, ClickOpens::ifpWindow},

        {"screen without a remembered choice offers the chooser", F::none, F::screen,
         [](CategoryClickInput& in) { in.screenButtonOn = true; }, false, F::screen, F::screen, false, true,
         kSwitch | E::screenTitleMirroring, nullptr, ClickOpens::contentChooser},
        {"screen remembered as the extended display", F::none, F::screen,
         [](CategoryClickInput& in) { in.screenButtonOn = true; in.remembered = RememberedScreen::extendedDisplay; },
         false, F::screen, F::screen, false, true, kSwitch | E::screenTitleMirroring, nullptr,
         ClickOpens::extendedDisplay},
        {"screen remembered as a display", F::none, F::screen,
         [](CategoryClickInput& in) { in.screenButtonOn = true; in.remembered = RememberedScreen::display; }, false,
         F::screen, F::screen, false, true, kSwitch | E::screenTitleMirroring, nullptr, ClickOpens::rememberedDisplay},
        {"screen again turns casting off and waits for the close", F::screen, F::screen,
         [](CategoryClickInput& in) { in.screenButtonOn = false; }, false, F::none, F::screen, true, false,
         E::cancelCloseWait | E::startCloseWait | E::postCloseCastView | E::screenTitleMirror | E::refreshButtons |
             E::postCloseCastRequestView,
         nullptr, ClickOpens::nothing},
        {"screen without recording permission", F::none, F::screen,
         [](CategoryClickInput& in) { in.screenButtonOn = true; in.screenCaptureAllowed = false; }, false, F::none,
         F::screen, false, false,
         kSwitch | E::privacyAlert | E::screenTitleMirror | E::postCloseCastRequestView, nullptr, ClickOpens::nothing},

        {"image opens the picker", F::none, F::image, none, false, F::image, F::image, false, false, kSwitch, nullptr,
         ClickOpens::imagePicker},
        {"image while the screen is cast closes it first", F::screen, F::image, none, false, F::image, F::image, true,
         false, kSwitchFromStream, nullptr, ClickOpens::imagePicker},
        {"video opens the picker", F::image, F::video, none, false, F::video, F::video, false, false, kSwitch, nullptr,
         ClickOpens::videoPicker},

        // Restorations after an automatic reconnection.
        {"restoring the screen reopens the last content", F::none, F::screen,
         [](CategoryClickInput& in) { in.isAutoReconnect = true; }, false, F::screen, F::screen, false, true,
         kSwitch | E::screenTitleMirroring | E::restoreLastScreen, nullptr, ClickOpens::screenWindow},
        {"restoring images reopens the last list", F::none, F::image,
         [](CategoryClickInput& in) { in.isAutoReconnect = true; }, false, F::image, F::image, false, false,
         kSwitch | E::restoreLastImages, nullptr, ClickOpens::imageWindow},
        {"restoring videos reopens the last list", F::none, F::video,
         [](CategoryClickInput& in) { in.isAutoReconnect = true; }, false, F::video, F::video, false, false,
         kSwitch | E::restoreLastVideos, nullptr, ClickOpens::videoWindow},
        {"restoring nothing ends the restoration", F::none, F::none,
         [](CategoryClickInput& in) { in.isAutoReconnect = true; }, false, F::none, F::none, false, false,
         E::cancelCloseWait | E::clearAutoReconnect, nullptr, ClickOpens::nothing},
        {"restoring a board view the board no longer allows ends the restoration", F::none, F::IFP,
         [](CategoryClickInput& in) { in.isAutoReconnect = true; in.synchronizePermission = false; }, false, F::none,
         F::IFP, false, false, kSwitch | E::homeAlert | E::clearAutoReconnect, "SynchronizePermissionCloseDescription",
         ClickOpens::nothing},
    };
}

TEST(CategoryClick, Table)
{
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        CategoryClickInput input;
        input.active = row.active;
        // The running feature was recorded by the click that opened it.
        input.last = row.active;
        input.screenButtonOn = row.active != F::screen;
        row.given(input);
        const bool accepted = input.isAutoReconnect ||
                              HomeView::acceptsClick(input.needWaitClose, input.needWaitReady, input.active, row.clicked);
        EXPECT_EQ(!accepted, row.filtered);
        if (!accepted)
            continue;
        const CategoryClickOutcome outcome = decideCategoryClick(row.clicked, input);
        EXPECT_EQ(outcome.active, row.activeAfter);
        EXPECT_EQ(outcome.last, row.lastAfter);
        EXPECT_EQ(outcome.needWaitClose, row.needWaitClose);
        EXPECT_EQ(outcome.needWaitReady, row.needWaitReady);
        EXPECT_EQ(outcome.effects.toInt(), row.effects.toInt());
        EXPECT_STREQ(outcome.alertKey, row.alertKey);
        EXPECT_STREQ(describe(outcome.opens), describe(row.opens));
    }
}

// A click that finds the camera or the screen running always restarts the close wait, whatever it opens.
TEST(CategoryClick, EveryClickAfterAStreamWaitsForTheClose)
{
    for (F active : {F::camera, F::screen})
        for (F clicked : {F::camera, F::IFP, F::screen, F::image, F::video}) {
            CategoryClickInput input;
            input.active = active;
            const CategoryClickOutcome outcome = decideCategoryClick(clicked, input);
            EXPECT_TRUE(outcome.needWaitClose);
            EXPECT_TRUE(outcome.effects.testFlag(E::startCloseWait));
        }
    for (F active : {F::none, F::IFP, F::image, F::video}) {
        CategoryClickInput input;
        input.active = active;
        EXPECT_FALSE(decideCategoryClick(F::camera, input).effects.testFlag(E::startCloseWait));
    }
}

} // namespace
} // namespace lc
