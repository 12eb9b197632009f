#include "app/shell/AppDelegate.h"

#include "app/ui/ApplicationStyle.h"

#include "app/allowlist/AllowListManagementViewController.h"
#include "app/byom/BYOMManager.h"
#include "app/byom/BYOMPlayerWindow.h"
#include "app/capture/ScreenRecorder.h"
#include "app/casting/CaptureDebugViewController.h"
#include "app/channel/IncomingVocabulary.h"
#include "app/channel/SocketManager.h"
#include "app/consent/MainMenu.h"
#include "app/consent/TermsType.h"
#include "app/consent/TermsViewController.h"
#include "app/ui/ButtonStyles.h"
#include "app/ui/ViewController.h"
#include "app/ui/WindowContent.h"
#include "app/core/HomeManger.h"
#include "app/core/SessionIdentifier.h"
#include "app/discovery/AudioDriverInstaller.h"
#include "app/discovery/DiscoveryViewController.h"
#include "app/mediaserver/WebServer.h"
#include "app/update/UpdateCheck.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/MainQueue.h"
#include "platform/network/PathMonitor.h"
#include "platform/system/DeviceIdentity.h"
#include "platform/system/UserAccount.h"
#include "platform/system/WindowActivation.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QKeyEvent>
#include <QAction>
#include <QMainWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace lc {
namespace {

// Posted by the control channel when the moderator removed this computer, and when the heartbeat failed.
constexpr const char* kHostControllerClientDisconnectNotification = incoming::kHostControllerClientDisconnect;
constexpr const char* kHeartbeatFailedNotification = SocketManager::kHeartbeatFailed;

AppDelegate* sharedDelegate = nullptr;

// The menu's Quit key.
constexpr QKeyCombination kQuitKey(Qt::ControlModifier, Qt::Key_Q);
// Where the main window was when the program last ended: [x, y] of its content's top left.
constexpr const char* kMainWindowOrigin = "mainWindowOrigin";

} // namespace

AppDelegate::Services AppDelegate::defaultServices()
{
    Services services;
    services.deviceUUID = [] { return DeviceIdentity::deviceUUID(); };
    services.setupLogging = [] {
        const std::filesystem::path folder = Log::defaultDirectory();
        std::printf("Folder location: %s\n", folder.string().c_str());
        Log::setup(folder);
    };
    // The installed audio host stays runnable: the user manager starts it at every login.
    services.protectUserFiles = [] { AppFolders::narrowToOwner({AudioDriverInstaller::installedHost()}); };
    services.firstLaunchCheck = [] { HomeManger::shared().checkFirstlaunch(); };
    services.makePathMonitor = [] { return PathMonitor::create(); };
    services.makeDiscoveryPage = []() -> QWidget* { return new DiscoveryViewController; };
    services.startUpdateCheck = [] { UpdateCheck::checkForUpdateAutomatically(); };
    services.quitApplication = [] { AppDelegate::terminate(); };
    services.disconnectChannel = [] { SocketManager::shared().disconnect(); };
    services.windowsStillClosing = [] { return ScreenRecorder::stopsUnderWay() > 0; };
    services.waitForChannelWrites = [] { SocketManager::shared().waitForWrites(kLastWordsLimit); };
    services.endChannelTransfers = [] { SocketManager::shared().endPlayMediaTransfers(); };
    services.setAutoReconnect = [](bool value) {
        SocketManager::shared().advance(value ? ConnectionEvent::autoReconnectBegan : ConnectionEvent::autoReconnectEnded);
    };
    services.forgetBoardSession = [] {
        HomeManger& home = HomeManger::shared();
        home.lastBYOMCameraEnable = false;
        home.lastBYOMMicEnable = false;
        home.clientDisplay = 0;
    };
    services.stopMirror = [] { BYOMManager::shared().stopMirror(); };
    services.releaseSleepAssertion = [] { HomeManger::shared().allowSleep(); };
    services.isSocketConnected = [] { return SocketManager::shared().isSocketConnected(); };
    services.isCurrentUserAdmin = [] { return UserAccount::isCurrentUserAdmin(); };
    services.checkForUpdate = [] { UpdateCheck::checkForUpdateByUser(); };
    services.sendClientNameUpdate = [] { SocketManager::shared().sendClientNameUpdate(); };
    return services;
}

AppDelegate::AppDelegate(Services services) : services_(std::move(services))
{
    sharedDelegate = this;
}

AppDelegate::~AppDelegate()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
    for (NotificationCenter::Token token : observerTokens_)
        NotificationCenter::defaultCenter().removeObserver(token);
    if (monitor_)
        monitor_->stop();
    if (sharedDelegate == this)
        sharedDelegate = nullptr;
}

AppDelegate* AppDelegate::shared()
{
    return sharedDelegate;
}

void AppDelegate::terminate()
{
    // exit() rather than quit(): quit() first asks every window to close and gives up when one refuses,
    // as a sheet without a Cancel does. Leaving the event loop runs the termination sequence all the same.
    QCoreApplication::exit(0);
}

void AppDelegate::signalReceived(int signalNumber)
{
    LC_LOG_INFO("[AppDelegate] signal {} received, quitting", signalNumber);
    terminate();
}

void AppDelegate::displayLost()
{
    LC_LOG_WARN("[AppDelegate] the X display went away: the run ends");
    if (AppDelegate* delegate = shared())
        delegate->applicationWillTerminate();
    Log::flush();
    // The toolkit cannot go on without its display, and the threads still at work must not meet the
    // program's static objects being destroyed: everything the run owed was done above.
    std::_Exit(0);
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->keyCombination() == kQuitKey) {
            // Taken here so that the menu's own shortcut does not fire as well.
            event->accept();
            if (event->type() == QEvent::KeyPress && !key->isAutoRepeat()) {
                LC_LOG_INFO("[AppDelegate] Quit from the keyboard");
                services_.quitApplication();
            }
            return true;
        }
    }
    // Where the next run opens the main window: what it knows of its place when the run ends.
    if (event->type() == QEvent::Move && window_ && watched == window_.get()) {
        const QPoint origin = window_->geometry().topLeft();
        LC_LOG_DEBUG("[AppDelegate] the main window is at {},{}", origin.x(), origin.y());
    }
    return QObject::eventFilter(watched, event);
}

QString AppDelegate::sessionIdentifier()
{
    return lc::sessionIdentifier();
}

void AppDelegate::applicationDidFinishLaunching()
{
    setSessionIdentifier(services_.deviceUUID());

    auto& center = NotificationCenter::defaultCenter();
    observerTokens_.push_back(center.addObserver(this, kHostControllerClientDisconnectNotification,
                                                 [this](const Notification&) { socketDisconnected(); }));
    observerTokens_.push_back(
        center.addObserver(this, kHeartbeatFailedNotification, [this](const Notification&) { heartbeatFailed(); }));

    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
    services_.setupLogging();
    services_.protectUserFiles();
    installButtonFading();
    installDarkStandardWidgets();
    installFrameKeeper();
    LC_LOG_INFO("[AppDelegate] Lumacaster2 {} starting", QCoreApplication::applicationVersion());
    services_.firstLaunchCheck();

    TermsViewController::environment() = {services_.quitApplication, services_.startUpdateCheck,
                                          services_.makeDiscoveryPage};
    setupMainWindow();

    monitor_ = services_.makePathMonitor();
    const bool watching = monitor_ && monitor_->start([] {
        MainQueue::async([] { NotificationCenter::defaultCenter().post(kRefreshListNotification); });
    });
    if (!watching)
        LC_LOG_WARN("[AppDelegate] network changes are not watched; the board list refreshes by itself only");
}

QMainWindow* AppDelegate::window()
{
    if (!window_) {
        window_ = std::make_unique<QMainWindow>();
        window_->setObjectName(QStringLiteral("MainWindow"));
        setMainWindow(window_.get());
    }
    return window_.get();
}

MainMenu* AppDelegate::mainMenu() const
{
    return mainMenu_;
}

QWidget* AppDelegate::makeFirstContent()
{
    if (const auto type = terms::firstPendingDocument())
        return new TermsViewController(*type);
    return services_.makeDiscoveryPage();
}

void AppDelegate::setupMainWindow()
{
    QMainWindow* mainWindow = window();
    // The update item appears once the update check is wired (services_.checkForUpdate); the network test
    // is always built in.
    MainMenu::Environment menuEnvironment{services_.isSocketConnected, services_.isCurrentUserAdmin,
                                         services_.checkForUpdate, services_.sendClientNameUpdate, true,
                                         [] { AllowListManagementViewController::showOnMainWindow(); },
                                         [] { BYOMPlayerWindow::showShared(); }};
    auto* menu = new MainMenu(std::move(menuEnvironment));
    mainWindow->setMenuBar(menu);
    mainMenu_ = menu;
    // No menu offers the capture debug window: a developer opens it from the keyboard.
    auto* captureDebug = new QAction(QStringLiteral("Screen Capture Debug"), mainWindow);
    captureDebug->setShortcut(QKeySequence(QString::fromLatin1(CaptureDebugViewController::kShortcut)));
    captureDebug->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(captureDebug, &QAction::triggered, [] { CaptureDebugViewController::openScreencaptureDebugWindow(); });
    mainWindow->addAction(captureDebug);

    // Closable and miniaturisable, never resized, zoomed or made full screen.
    mainWindow->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                               | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    mainWindow->setWindowTitle(QStringLiteral("Lumacaster 2"));
    mainWindow->setCentralWidget(makeFirstContent());
    mainWindow->setFixedSize(kMainWindowSize);
    // Where the last run left it while a screen still shows that place; else centred where the pointer is.
    const std::optional<QJsonArray> origin =
        HomeManger::shared().storage().arrayValue(QString::fromLatin1(kMainWindowOrigin));
    const bool remembered = origin && origin->size() == 2 && origin->at(0).isDouble() && origin->at(1).isDouble()
                            && placeAtRememberedOrigin(mainWindow, QPoint(origin->at(0).toInt(), origin->at(1).toInt()));
    if (!remembered)
        placeOnPointerScreen(mainWindow);

    if (!terms::isEulaPending())
        services_.startUpdateCheck();

    mainWindow->show();
    LC_LOG_INFO("[AppDelegate] main window shown with {}", mainWindow->centralWidget()->objectName());
}

void AppDelegate::applicationShouldHandleReopen(const QString& launchToken)
{
    bringMainWindowToFront(launchToken);
}

void AppDelegate::bringMainWindowToFront(const QString& launchToken)
{
    if (!window_)
        return;
    // A closed main window is mapped anew: it carries the launch's token from its first moment.
    window_->winId();
    WindowActivation::prepare(window_->windowHandle(), launchToken);
    window_->showNormal();
    window_->raise();
    QWidget* front = window_.get();
    // Without a window manager nothing keeps a sheet above its window: raised alone, the window would
    // cover its own modal sheet and every click would be refused. The sheet goes back on top.
    if (QWidget* sheet = ViewController::attachedSheet(window_.get())) {
        sheet->raise();
        front = sheet;
    }
    front->winId();
    WindowActivation::activate(front->windowHandle(), launchToken);
}

void AppDelegate::socketDisconnected()
{
    MainQueue::async([self = QPointer<AppDelegate>(this)] {
        if (self)
            self->bringMainWindowToFront();
    });
    services_.disconnectChannel();
    services_.setAutoReconnect(false);
    services_.forgetBoardSession();
    services_.stopMirror();
    MainQueue::asyncAfter(kLostBoardNoticeDelay, [] {
        LC_LOG_INFO("[AppDelegate] app socketDisconnected");
        NotificationCenter::defaultCenter().post(kSocketDisconnectedNotification);
    });
}

void AppDelegate::heartbeatFailed()
{
    MainQueue::async([self = QPointer<AppDelegate>(this)] {
        if (self)
            self->bringMainWindowToFront();
    });
    services_.disconnectChannel();
    services_.setAutoReconnect(true);
    MainQueue::asyncAfter(kLostBoardNoticeDelay, [] {
        LC_LOG_INFO("[AppDelegate] heartbeatFailed");
        NotificationCenter::defaultCenter().post(kHeartbeatDisconnectedNotification);
    });
}

void AppDelegate::applicationWillTerminate()
{
    if (window_) {
        const QPoint origin = window_->geometry().topLeft();
        UserDefaults& storage = HomeManger::shared().storage();
        storage.set(QString::fromLatin1(kMainWindowOrigin), QJsonArray{origin.x(), origin.y()});
        storage.synchronize();
    }
    services_.releaseSleepAssertion();
    // Every other window ends its own work as it closes (a cast stops and its camera is released), while
    // the board still hears it: a capture thread left running would outlive the program's objects. Sheets
    // and dialogs stay as they are: closing one answers it.
    for (QWidget* other : QApplication::topLevelWidgets())
        if (other != window_.get() && other->isVisible() && !qobject_cast<QDialog*>(other))
            other->close();
    // Their last steps come back through the main queue; only posted work runs here (the event loop is
    // over, or the display is gone), until the casts have said "bye" and it went out.
    const auto until = std::chrono::steady_clock::now() + kLastWordsLimit;
    do {
        QCoreApplication::sendPostedEvents();
        if (!services_.windowsStillClosing || !services_.windowsStillClosing())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < until);
    QCoreApplication::sendPostedEvents();
    if (services_.waitForChannelWrites)
        services_.waitForChannelWrites();
    services_.disconnectChannel();
    if (services_.endChannelTransfers)
        services_.endChannelTransfers();
    if (monitor_)
        monitor_->stop();
    ScreenRecorder::removeExtendedDisplays();
    WebServer::shared().stop();
    // An installation of the audio devices under way finishes: the worker cannot outlive the program.
    AudioDriverInstaller::waitForBackgroundInstallation();
    LC_LOG_INFO("[AppDelegate] terminating");
    Log::flush();
}

} // namespace lc
