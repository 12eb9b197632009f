#pragma once

// The application delegate: the start-up sequence, the main window, the reaction to a lost board and
// the termination sequence.

#include "app/core/AppNotifications.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"

#include <QObject>
#include <QPointer>
#include <QPoint>
#include <QSize>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

class QMainWindow;
class QWidget;

namespace lc {

class MainMenu;
class PathMonitor;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kRefreshListNotification = notifications::kRefreshList;
    static constexpr const char* kSocketDisconnectedNotification = notifications::kSocketDisconnected;
    static constexpr const char* kHeartbeatDisconnectedNotification = notifications::kHeartbeatDisconnected;
    static constexpr QSize kMainWindowSize{426, 656};
    // How long after losing the board the windows are told.
    static constexpr Duration kLostBoardNoticeDelay{1000};
    // How long the program's end waits for a cast to say "bye" and for it to go out.
    static constexpr std::chrono::milliseconds kLastWordsLimit{2000};

    // The rest of the application as start-up and the lost-board handling reach it. defaultServices()
    // wires the real parts; tests replace any of them.
    struct Services {
        std::function<QString()> deviceUUID;
        std::function<void()> setupLogging;
        // Takes away what others could read or change in the application's folders (logged once).
        std::function<void()> protectUserFiles;
        std::function<void()> firstLaunchCheck;
        std::function<std::unique_ptr<PathMonitor>()> makePathMonitor;
        std::function<QWidget*()> makeDiscoveryPage;
        // The connectivity probe, then for an administrator the automatic update check.
        std::function<void()> startUpdateCheck;
        std::function<void()> quitApplication;
        std::function<void()> disconnectChannel;
        // Whether windows that were closed still finish their work (a cast's stop, after which it says
        // "bye"), and a wait until what was sent on the channel has gone out.
        std::function<bool()> windowsStillClosing;
        std::function<void()> waitForChannelWrites;
        // Ends the channel's background transfers at quit (their threads must not outlive the application).
        std::function<void()> endChannelTransfers;
        std::function<void(bool)> setAutoReconnect;
        // Forgets the board's BYOM choices and the client display.
        std::function<void()> forgetBoardSession;
        std::function<void()> stopMirror;
        std::function<void()> releaseSleepAssertion;
        std::function<bool()> isSocketConnected;
        std::function<bool()> isCurrentUserAdmin;
        // The update check the user asks for from the menu; empty while no update service exists.
        std::function<void()> checkForUpdate;
        std::function<void()> sendClientNameUpdate;
    };
    static Services defaultServices();

    explicit AppDelegate(Services services = defaultServices());
    ~AppDelegate() override;

    // The delegate of this run (the last one made), or null.
    static AppDelegate* shared();
    // The identifier sent to boards as "uid"; set once at launch.
    static QString sessionIdentifier();

    // Ends the run through the termination sequence, whatever window or sheet is shown: no window is
    // asked to close first, so none can keep the program running.
    static void terminate();
    // A termination signal (a logout, Ctrl-C in a terminal), handed to the main thread: the same as Quit.
    static void signalReceived(int signalNumber);
    // The X display went away (the session ended): the termination sequence runs at once, without the
    // event loop, and the process ends with status 0.
    static void displayLost();

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // Shows the main window again with its current content, in front. `launchToken` is the desktop's
    // token of the launch that asked for it (see WindowActivation), empty when there was none.
    void applicationShouldHandleReopen(const QString& launchToken = {});

    // The main window, made on first use and kept for the whole run.
    QMainWindow* window();
    MainMenu* mainMenu() const;
    const Services& services() const { return services_; }

protected:
    // Quit's key works in every window and over every sheet, where the menu bar cannot be reached.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupMainWindow();
    QWidget* makeFirstContent();
    void socketDisconnected();
    void heartbeatFailed();
    void bringMainWindowToFront(const QString& launchToken = {});

    Services services_;
    std::unique_ptr<QMainWindow> window_;
    QPointer<MainMenu> mainMenu_;
    std::unique_ptr<PathMonitor> monitor_;
    std::vector<NotificationCenter::Token> observerTokens_;
};

} // namespace lc
