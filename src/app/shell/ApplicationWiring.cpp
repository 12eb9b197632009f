#include "app/shell/ApplicationWiring.h"

#include "app/capture/ScreenRecorder.h"
#include "app/channel/IncomingServices.h"
#include "app/channel/SocketManager.h"
#include "app/consent/TermsViewController.h"
#include "app/core/HomeManger.h"
#include "app/core/SettingsKeys.h"
#include "app/discovery/DiscoveryViewController.h"
#include "app/discovery/HomeImage.h"
#include "app/discovery/PasswordSheet.h"
#include "app/ui/ToastViewController.h"
#include "platform/foundation/Log.h"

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

    const std::optional<qint64> port =
        HomeManger::shared().storage().integerValue(QString::fromLatin1(settings::kBoardControlPort));
    if (port && *port > 0 && *port <= 65535) {
        DiscoveryViewController::environment().controlPort = static_cast<quint16>(*port);
        LC_LOG_INFO("[ApplicationWiring] boards are reached on control port {}", *port);
    }
}

} // namespace lc
