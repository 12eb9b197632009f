#pragma once

// Each time the discovery page is shown or refreshed it asks whether the system denies this program
// local-network access (then neither the beacon nor Bonjour can find a board) and tells the user with an
// alert when it does. Linux has no such permission, so there the check always passes.

#include "platform/foundation/Clock.h"

#include <QString>

#include <functional>

namespace lc {

class LocalNetworkPermissionCheck {
public:
    static constexpr const char* kBonjourType = "_quillpath._tcp.";
    static constexpr Duration kTimeLimit{5000};
    static constexpr const char* kAlertDescriptionKey = "LocalNetworkPrivacyAlertDescription";

    // Presents the alert; by default on the main window's current content, as a one-button sheet.
    static std::function<void(const QString& description)>& alertPresenter();

    // Starts a check and returns; every check that finds the denial asks for its own alert.
    static void checkLocalNetworkPermission();
    static void showLocalNetworkPrivacyAlert();
};

} // namespace lc
