#include "app/shell/ApplicationWiring.h"

#include "app/capture/ScreenRecorder.h"
#include "app/channel/IncomingServices.h"
#include "app/channel/SocketManager.h"
#include "app/consent/TermsViewController.h"
#include "app/core/HomeManger.h"
#include "app/discovery/HomeImage.h"
#include "app/discovery/PasswordSheet.h"
#include "app/ui/ToastViewController.h"

namespace lc {

void wireApplication()
{
    HomeManger::setToastPresenter([](const QString& text) { ToastViewController::showToast(text); });

    IncomingServices services = IncomingServices::applicationDefaults();
    services.showPasswordSheet = [] { PasswordSheet::showOnMainWindow(); };
    SocketManager::shared().setApplicationServices(std::move(services));

    // The screen source of this session (X11 or the portal), chosen and logged once at launch; the
    // casting windows and the content chooser make their recorders on it with ScreenRecorder::make().
    ScreenRecorder::setSessionSource(ScreenSource::create());

    HomeImage::setPrivacyPolicyOpener([] { TermsViewController::showPrivacyPolicyForLogUpload(); });
}

} // namespace lc
