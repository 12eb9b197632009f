#include "app/update/UpdateCheck.h"

#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/core/SettingsKeys.h"
#include "app/update/UpdateEnvironment.h"
#include "platform/foundation/Log.h"

namespace lc {

namespace {

void showPlainAlert(const char* key)
{
    UpdateEnvironment::shared().showAlert(QString(), Localization::localized(QString::fromLatin1(key)),
                                          AlertType::alert, RequestType::alert);
}

} // namespace

void UpdateCheck::checkForUpdateByUser()
{
    if (!HomeManger::shared().updateServiceAddress()) {
        LC_LOG_INFO("[Update] no update service is configured ({})", settings::kUpdateServiceURL);
        showPlainAlert(kNoUpdateServiceKey);
        return;
    }
    UpdateEnvironment::shared().checkInternetConnection(
        [] {
            UpdateEnvironment::shared().showOTACheckingSheet();
            HomeManger::shared().checkOTA(true);
        },
        [] { showPlainAlert("CheckNetworkAvailableDescription"); });
}

void UpdateCheck::checkForUpdateAutomatically()
{
    if (!HomeManger::shared().updateServiceAddress()) {
        LC_LOG_INFO("[Update] no update service is configured ({}); no automatic check", settings::kUpdateServiceURL);
        return;
    }
    UpdateEnvironment::shared().checkInternetConnection(
        [] {
            if (UpdateEnvironment::shared().isCurrentUserAdmin())
                HomeManger::shared().checkOTA(false);
        },
        [] {});
}

} // namespace lc
