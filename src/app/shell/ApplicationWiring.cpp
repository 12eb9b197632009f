#include "app/shell/ApplicationWiring.h"

#include "app/capture/ScreenRecorder.h"
#include "app/channel/IncomingServices.h"
#include "app/channel/SocketManager.h"
#include "app/consent/TermsViewController.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/discovery/DiscoveryViewController.h"
#include "app/discovery/HomeImage.h"
#include "app/discovery/PasswordSheet.h"
#include "app/home/FeatureWindows.h"
#include "app/home/HomeViewController.h"
#include "app/shell/ApplicationSheets.h"
#include "app/ui/Palette.h"
#include "app/ui/ToastViewController.h"

namespace lc {

namespace {

QString localized(const char* key)
{
    return Localization::localized(QString::fromLatin1(key));
}

// The windows of later parts: each plugs its own in here as it is built.
FeatureWindows& featureWindows()
{
    static NoFeatureWindows windows;
    return windows;
}

void wireHomePage()
{
    DiscoveryViewController::environment().makeHomePage = [] { return static_cast<QWidget*>(new HomeViewController); };
    HomeViewController::Environment& home = HomeViewController::environment();
    home.makeDiscoveryPage = [] { return static_cast<QWidget*>(new DiscoveryViewController); };
    home.featureWindows = &featureWindows();
    home.passwordSheetOutcome = [](QDialog* sheet) -> std::optional<bool> {
        if (const auto* password = qobject_cast<PasswordSheet*>(sheet))
            return password->isSuccessed();
        return std::nullopt;
    };
    home.showAppAlert = [](const QString& title, const AttributedText& description, AlertType type, RequestType request) {
        applicationSheets().showAlertSheet(title, description, type, request);
    };
    home.showDoNotDisturbAlert = [] { applicationSheets().showDoNotDisturbAlert(); };
    home.screenSource = [] { return ScreenRecorder::sessionSource(); };
}

} // namespace

void wireApplication()
{
    HomeManger::setToastPresenter([](const QString& text) { ToastViewController::showToast(text); });

    IncomingServices services = IncomingServices::applicationDefaults();
    services.showPasswordSheet = [] { PasswordSheet::showOnMainWindow(); };
    services.showAskPermission = [] { applicationSheets().showAskPermission(); };
    services.showAskCastPermission = [] { applicationSheets().showAskCastPermission(); };
    services.showClearAnnotationAlert = [] {
        applicationSheets().showAlert(QString(), localized("ClearAnnotationDescription"), AlertType::confirm,
                                      RequestType::clearAnnotation);
    };
    services.showDownloadMediaFailedAlert = [] {
        applicationSheets().showAlert(QString(), localized("ShareMediaDownloadFailed"), AlertType::alert,
                                      RequestType::downloadMediaFailed);
    };
    SocketManager::shared().setApplicationServices(std::move(services));

    // The screen source of this session (X11 or the portal), chosen and logged once at launch; the
    // casting windows and the content chooser make their recorders on it with ScreenRecorder::make().
    ScreenRecorder::setSessionSource(ScreenSource::create());

    HomeImage::setPrivacyPolicyOpener([] { TermsViewController::showPrivacyPolicyForLogUpload(); });
    wireHomePage();
}

} // namespace lc
