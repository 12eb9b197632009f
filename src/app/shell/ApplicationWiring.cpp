#include "app/shell/ApplicationWiring.h"

#include "app/capture/RememberedScreenGrant.h"
#include "app/capture/ScreenRecorder.h"
#include "app/allowlist/AllowListManagementViewController.h"
#include "app/allowlist/WholeScreenWarning.h"
#include "app/boardview/IFPViewController.h"
#include "app/byom/BYOMSettingViewController.h"
#include "app/casting/CameraViewController.h"
#include "app/castkit/CastWindowController.h"
#include "app/casting/CaptureDebugViewController.h"
#include "app/casting/MirrorContentSelectSheet.h"
#include "app/casting/ScreenCaptureKitViewController.h"
#include "app/casting/ScreenViewController.h"
#include "app/casting/ScreenshotViewController.h"
#include "app/channel/DownloadCanceller.h"
#include "app/channel/IncomingServices.h"
#include "app/channel/IncomingVocabulary.h"
#include "app/channel/KeyboardManger.h"
#include "app/channel/MouseAction.h"
#include "app/channel/SocketManager.h"
#include "app/consent/TermsViewController.h"
#include "app/core/AppUtility.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/core/ScreenCastPath.h"
#include "app/core/SessionIdentifier.h"
#include "app/core/SettingsKeys.h"
#include "app/discovery/DiscoveryViewController.h"
#include "app/discovery/HomeImage.h"
#include "app/discovery/PasswordSheet.h"
#include "app/core/MediaPickers.h"
#include "app/home/FeatureWindows.h"
#include "app/home/HomeViewController.h"
#include "app/maincontrol/MainControlPermissionViewController.h"
#include "app/maincontrol/MainControlViewController.h"
#include "app/maincontrol/ModeratorSession.h"
#include "app/sessionkit/SessionPage.h"
#include "app/nettest/NetworkScanViewController.h"
#include "app/media/ImageMediaShareViewController.h"
#include "app/media/VideoMediaShareViewController.h"
#include "app/mediaserver/DlnaMediaManager.h"
#include "app/mediaserver/WebServer.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/ApplicationSheets.h"
#include "app/sharedmedia/DownloadManager.h"
#include "app/sharedmedia/ShareMediaViewController.h"
#include "app/ui/Palette.h"
#include "app/ui/ToastViewController.h"
#include "app/update/UpdateEnvironment.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/UserDefaults.h"

#include "platform/input/X11InputInjector.h"
#include "platform/input/X11KeyTap.h"
#include "platform/system/CameraAccess.h"
#include "platform/system/FileRevealer.h"

#include <QAction>
#include <QCoreApplication>
#include <QLocale>
#include <QMainWindow>
#include <QToolBar>

namespace lc {

namespace {

QString localized(const char* key)
{
    return Localization::localized(QString::fromLatin1(key));
}

// Makes the windows and pages the home page opens: each feature's own window, the pages that take the
// home page's place, the content chooser and the file pickers.
class FeatureWindowMaker : public FeatureWindows {
public:
    QWidget* makeFeatureContent(FeatureCategory category, const QString&) override
    {
        if (category == FeatureCategory::screen) {
            if (screenCastPath() == ScreenCastPath::captureSession)
                return new ScreenViewController;
            return new ScreenCaptureKitViewController;
        }
        if (category == FeatureCategory::camera)
            return new CameraViewController;
        if (category == FeatureCategory::IFP)
            return new IFPViewController;
        if (category == FeatureCategory::image)
            return new ImageMediaShareViewController;
        if (category == FeatureCategory::video)
            return new VideoMediaShareViewController;
        return nullptr;
    }
    void openMediaPanel(FeatureCategory category) override
    {
        if (category == FeatureCategory::image)
            MediaPickers::openImagePanel();
        else
            MediaPickers::openVideoPanel();
    }
    QDialog* makeMirrorContentSelectSheet() override { return new MirrorContentSelectSheet; }
    QWidget* makeMainControlPage(bool isHost) override
    {
        if (isHost)
            return new MainControlViewController;
        return new MainControlPermissionViewController;
    }
    QWidget* makeShareMediaPage() override { return new ShareMediaViewController; }
    QWidget* makeBYOMPage() override { return new BYOMSettingViewController; }
    bool hasFeatureWindow(FeatureCategory category) override
    {
        return category == FeatureCategory::screen || category == FeatureCategory::camera || category == FeatureCategory::IFP
               || category == FeatureCategory::image || category == FeatureCategory::video;
    }
};

FeatureWindows& featureWindows()
{
    static FeatureWindowMaker windows;
    return windows;
}

void setMainToolbarEnabled(bool enabled)
{
    AppDelegate* app = AppDelegate::shared();
    if (!app || !app->window())
        return;
    for (QToolBar* toolbar : app->window()->findChildren<QToolBar*>())
        for (QAction* action : toolbar->actions())
            action->setEnabled(enabled);
}

// A download of the board's shared files failed: told the same way wherever the failure is seen.
void showDownloadFailedAlert()
{
    applicationSheets().showAlert(QString(), localized("ShareMediaDownloadFailed"), AlertType::alert,
                                  RequestType::downloadMediaFailed);
}

// The pages a window goes back to.
QWidget* makeHomePage() { return new HomeViewController; }
QWidget* makeDiscoveryPage() { return new DiscoveryViewController; }

void showDoNotDisturbAlert() { applicationSheets().showDoNotDisturbAlert(); }

void showMainWindow()
{
    if (AppDelegate* app = AppDelegate::shared(); app && app->window()) {
        app->window()->show();
        app->window()->raise();
        app->window()->activateWindow();
    }
}

// What every cast window (screen, camera, still, pictures, videos) needs of the main window.
void wireCastWindows()
{
    CastWindowController::Environment& windows = CastWindowController::environment();
    windows.setMainToolbarEnabled = setMainToolbarEnabled;
    windows.showMainWindow = showMainWindow;
}

} // namespace

std::optional<quint16> storedPort(const char* key)
{
    const std::optional<qint64> port = HomeManger::shared().storage().integerValue(QString::fromLatin1(key));
    if (port && *port > 0 && *port <= 65535)
        return static_cast<quint16>(*port);
    return std::nullopt;
}

void wireBoardView()
{
    IFPViewController::environment().showMainWindow = showMainWindow;
    if (const std::optional<quint16> port = storedPort(settings::kBoardScreenPort)) {
        SocketManager::shared().mediaPorts.mirrorWebSocket = *port;
        LC_LOG_INFO("[ApplicationWiring] the board's screen is read from port {}", *port);
    }
}

void wireCasting()
{
    wireCastWindows();
    ScreenCaptureKitViewController::Environment& cast = ScreenCaptureKitViewController::environment();
    cast.makeMirrorContentSelectSheet = [] { return static_cast<QDialog*>(new MirrorContentSelectSheet); };
    cast.wholeScreenWarningNeeded = [] {
        const std::shared_ptr<ScreenSource> source = ScreenRecorder::sessionSource();
        return source && WholeScreenWarning::isNeeded(*source);
    };
    cast.makeWholeScreenWarning = [](std::function<void(bool)> answer) {
        return static_cast<QDialog*>(WholeScreenWarning::make(std::move(answer)));
    };
    MirrorContentSelectSheet::setAllowListEditorMaker(
        [](QWidget* parent, bool startWithToggleForcedOn, std::function<void()> onDismiss) -> QWidget* {
            auto* editor = new AllowListManagementViewController(parent);
            editor->startWithToggleForcedOn = startWithToggleForcedOn;
            editor->onDismiss = std::move(onDismiss);
            editor->start();
            return editor;
        });

    CameraViewController::Environment& camera = CameraViewController::environment();
    camera.makeStillView = [](const QString& path) { return static_cast<QWidget*>(new ScreenshotViewController(path)); };
    ScreenshotViewController::Environment& still = ScreenshotViewController::environment();
    still.ensureServerRunning = [] { WebServer::shared().ensureRunning(); };
    still.addMedia = [](const QString& path, const QString& type) { return DlnaMediaManager::shared().addMedia(path, type); };
}

// The pickers register what the user chose with the media server, from which the board fetches it; the
// channel reads the same registry when it sends a play list.
void wireMediaServer()
{
    MediaPickers::Environment& pickers = MediaPickers::environment();
    pickers.isWebServerRunning = [] { return WebServer::shared().isRunning(); };
    pickers.initWebServer = [] { WebServer::shared().ensureRunning(); };
    pickers.removeAllMedia = [] { DlnaMediaManager::shared().removeAllMedia(); };
    pickers.addMedia = [](const QString& path, const QString& type) {
        return DlnaMediaManager::shared().addMedia(path, type);
    };
    SocketManager::shared().setMediaRegistry(&DlnaMediaManager::shared());

    wireCastWindows();
    MediaShareEnvironment& windows = MediaShareViewController::environment();
    windows.openImagePanel = [] { MediaPickers::openImagePanel(); };
    windows.openVideoPanel = [] { MediaPickers::openVideoPanel(); };
    windows.registry = &DlnaMediaManager::shared();
    windows.removeAllMedia = [] { DlnaMediaManager::shared().removeAllMedia(); };
    windows.restoreMedia = [](const QStringList& names) { DlnaMediaManager::shared().restoreMedia(names); };
    windows.ensureServerRunning = [] { WebServer::shared().ensureRunning(); };
}

namespace {

// The network test opens from the discovery page and returns to it.
void wireNetworkTest()
{
    DiscoveryViewController::environment().makeNetworkTestPage = [] {
        return static_cast<QWidget*>(new NetworkScanViewController);
    };
    NetworkTestPage::makeDiscoveryPage() = makeDiscoveryPage;
}

// The camera and microphone prompts of the home page: the desktop is asked once a run, through the
// camera portal where it offers one, and keeps the answer itself (the program goes on either way). Linux
// desktops have no prompt for the microphone: a program of the user reaches it through the sound server.
void askForCameraAndMicrophone()
{
    static CameraAccess* access = nullptr;
    if (access)
        return;
    access = new CameraAccess(QCoreApplication::instance());
    access->request([](CameraAccess::Answer answer, const QString& why) {
        if (answer == CameraAccess::Answer::unavailable)
            LC_LOG_INFO("[ApplicationWiring] no camera portal answers ({}): the cameras are used as allowed", why);
        else
            LC_LOG_INFO("[ApplicationWiring] the camera portal's answer: {}", CameraAccess::describe(answer));
        LC_LOG_INFO("[ApplicationWiring] the microphone has no permission to ask for on this desktop");
    });
}

void wireHomePage()
{
    DiscoveryViewController::environment().makeHomePage = makeHomePage;
    HomeViewController::Environment& home = HomeViewController::environment();
    home.requestMediaAccess = askForCameraAndMicrophone;
    home.makeDiscoveryPage = makeDiscoveryPage;
    home.featureWindows = &featureWindows();
    home.passwordSheetOutcome = [](QDialog* sheet) -> std::optional<bool> {
        if (const auto* password = qobject_cast<PasswordSheet*>(sheet))
            return password->isSuccessed();
        return std::nullopt;
    };
    home.showAppAlert = [](const QString& title, const AttributedText& description, AlertType type, RequestType request) {
        applicationSheets().showAlertSheet(title, description, type, request);
    };
    home.showDoNotDisturbAlert = showDoNotDisturbAlert;
    home.screenSource = [] { return ScreenRecorder::sessionSource(); };

    ModeratorSession::environment().makeHomePage = makeHomePage;
    SessionPage::Environment& session = SessionPage::environment();
    session.makeDiscoveryPage = makeDiscoveryPage;
    session.showDoNotDisturbAlert = showDoNotDisturbAlert;
}

} // namespace

// The board's shared files: the page, its downloads, and the parts that stop them when the board is lost.
void wireSharedMedia()
{
    DownloadManager& downloads = DownloadManager::shared();
    downloads.setReporter({.showFailedAlert = showDownloadFailedAlert,
                           .showNoSpaceAlert =
                               [](qint64 needed, qint64 available) {
                                   const QLocale locale;
                                   applicationSheets().showAlert(QString(),
                                                                 localized("ShareMediaDownloadNoSpace")
                                                                     .arg(locale.formattedDataSize(needed), locale.formattedDataSize(available)),
                                                                 AlertType::alert, RequestType::downloadMediaFailed);
                               },
                           .showCompletedToast =
                               [](int completed) {
                                   HomeManger::showToast(localized("ShareMediaDownloadSuccessed").arg(completed));
                               }});
    ShareMediaViewController::Environment& page = ShareMediaViewController::environment();
    page.makeHomePage = makeHomePage;
    page.revealFile = [](const QString& path) {
        static const std::unique_ptr<FileRevealer> revealer = FileRevealer::create();
        return revealer->revealFile(path);
    };
    ShareMediaViewController::bindDownloadNotifications();
    HomeViewController::environment().cancelAllDownloads = [] { DownloadManager::shared().cancelAll(); };
    static struct : DownloadCanceller {
        void cancelAll() override { DownloadManager::shared().cancelAll(); }
    } canceller;
    SocketManager::shared().setDownloadCanceller(&canceller);
}

void wireUpdates()
{
    UpdateEnvironment& update = UpdateEnvironment::shared();
    update.showAlert = [](const QString& title, const QString& description, AlertType type, RequestType request) {
        applicationSheets().showAlert(title, description, type, request);
    };
    update.showOTACheckingSheet = [] { applicationSheets().showOTACheckingSheet(); };
    update.showDownloadSheet = [] { applicationSheets().showDownloadSheet(); };

    HomeManger::UpdateServices services;
    services.presentOTAOffer = [](bool isManual) { applicationSheets().showOTASheet(isManual); };
    services.showNoUpdateAlert = [] {
        applicationSheets().showAlert(QString(), Localization::localized(QStringLiteral("NoUpdateNeededDescription")),
                                      AlertType::alert, RequestType::alert);
    };
    services.showNewVersionAlert = [](MatchCodeVerdict verdict) {
        applicationSheets().showNewVersionAlert(verdict == MatchCodeVerdict::clientNeedUpdate ? RequestType::clientNeedUpdate
                                                                                              : RequestType::hostNeedUpdate);
    };
    services.disconnectChannel = [] { SocketManager::shared().disconnect(); };
    HomeManger::setUpdateServices(std::move(services));

    DiscoveryViewController::environment().showDownloadSheet = [] { applicationSheets().showDownloadSheet(); };
}

void wireApplication()
{
    // Before anything reads the settings, so that no log line can show a secret's value.
    for (const char* key : settings::kSecretKeys)
        UserDefaults::markSecret(QString::fromLatin1(key));

    HomeManger::setToastPresenter([](const QString& text) { ToastViewController::showToast(text); });

    IncomingServices services = IncomingServices::applicationDefaults();
    services.showPasswordSheet = [] { PasswordSheet::showOnMainWindow(); };
    services.showAskPermission = [] { applicationSheets().showAskPermission(); };
    services.showAskCastPermission = [] { applicationSheets().showAskCastPermission(); };
    services.showClearAnnotationAlert = [] {
        applicationSheets().showAlert(QString(), localized("ClearAnnotationDescription"), AlertType::confirm,
                                      RequestType::clearAnnotation);
    };
    services.showDownloadMediaFailedAlert = showDownloadFailedAlert;
    services.cancelAllDownloads = [] { DownloadManager::shared().cancelAll(); };
    services.checkMatchCode = [](qint64 boardMatchCode) { HomeManger::shared().checkMatchCode(boardMatchCode); };
    wireBYOM(services);
    SocketManager::shared().setApplicationServices(std::move(services));
    SocketManager::shared().setClientDescription({.sessionIdentifier = [] { return sessionIdentifier(); },
                                                  .hardwareModel = [] { return hardwareModel(); },
                                                  .mainScreenSize = {}});

    // The screen source of this session (X11 or the portal), chosen and logged once at launch; the
    // casting windows and the content chooser make their recorders on it with ScreenRecorder::make().
    const std::shared_ptr<ScreenSource> screens = ScreenSource::create();
    // A desktop that asks before it shares keeps its answer for the remembered display beside that
    // choice in the settings.
    if (screens)
        screens->setShareGrantStore(std::make_shared<RememberedScreenGrant>());
    ScreenRecorder::setSessionSource(screens);
    // An extended display is gone when the program is: one still there was left by a run that crashed.
    // Removed once the event loop runs, so that the X extension it needs is not loaded before the first
    // window.
    MainQueue::async([] { ScreenRecorder::removeExtendedDisplays(); });

    // The desktop's keyboard and pointer: X connections of their own, opened when first used, kept until
    // the process ends (the bridges that use them are never destroyed either).
    static auto* injector = new X11InputInjector;
    static auto* keyTap = new X11KeyTap;
    KeyboardManger::shared().setInput(keyTap, injector);
    MouseAction::shared().setInjector(injector);

    HomeImage::setPrivacyPolicyOpener([] { TermsViewController::showPrivacyPolicyForLogUpload(); });
    wireMediaServer();
    wireHomePage();
    wireNetworkTest();
    wireCasting();
    wireBoardView();
    wireSharedMedia();

    if (const std::optional<quint16> port = storedPort(settings::kBoardControlPort)) {
        DiscoveryViewController::environment().controlPort = *port;
        LC_LOG_INFO("[ApplicationWiring] boards are reached on control port {}", *port);
    }
    for (auto [key, field] : {std::pair{kBoardVideoPortKey, &SocketManager::MediaPorts::video},
                              std::pair{kBoardAudioPortKey, &SocketManager::MediaPorts::audio}}) {
        if (const std::optional<quint16> media = storedPort(key)) {
            SocketManager::shared().mediaPorts.*field = *media;
            LC_LOG_INFO("[ApplicationWiring] {} {}", key, *media);
        }
    }
    wireUpdates();
}

} // namespace lc
