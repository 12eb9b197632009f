#include "app/discovery/LocalNetworkPermissionCheck.h"

#include "app/core/AppUtility.h"
#include "app/core/Localization.h"
#include "app/ui/AlertSheet.h"
#include "app/ui/TextMeasure.h"
#include "app/ui/ViewController.h"
#include "app/ui/WindowContent.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QMainWindow>

namespace lc {
namespace {

void presentOnMainWindow(const QString& description)
{
    QMainWindow* window = mainWindow();
    auto* content = window ? qobject_cast<ViewController*>(window->centralWidget()) : nullptr;
    if (!content) {
        LC_LOG_WARN("[LocalNetworkPermissionCheck] no window content to show the alert on");
        return;
    }
    auto* sheet = new AlertSheet;
    sheet->setDescription(description);
    sheet->setAlertType(AlertType::alert);
    sheet->setRequestType(RequestType::alert);
    sheet->setFixedSize(AlertSheet::kWidth,
                        measureTextHeight(description, AlertSheet::kDescriptionWidth) + AlertSheet::kBaseHeight);
    content->presentAsSheet(sheet);
}

} // namespace

std::function<void(const QString&)>& LocalNetworkPermissionCheck::alertPresenter()
{
    static std::function<void(const QString&)> presenter = presentOnMainWindow;
    return presenter;
}

void LocalNetworkPermissionCheck::checkLocalNetworkPermission()
{
    requestLocalNetworkAuthorizationPolicyDenied(QString::fromLatin1(kBonjourType), kTimeLimit, [](bool denied) {
        if (denied)
            MainQueue::async([] { showLocalNetworkPrivacyAlert(); });
    });
}

void LocalNetworkPermissionCheck::showLocalNetworkPrivacyAlert()
{
    const QString description = Localization::localized(QString::fromLatin1(kAlertDescriptionKey));
    MainQueue::async([description] {
        if (alertPresenter())
            alertPresenter()(description);
    });
}

} // namespace lc
