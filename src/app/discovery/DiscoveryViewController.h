#pragma once

// The main window's content while no board session exists: finds boards, takes a pairing code, and
// runs a connection attempt to its end (the home page, or an alert on this page). A new controller is
// made each time the window comes back to discovery.

#include "app/core/AppNotifications.h"
#include "app/channel/SocketManager.h"
#include "app/ui/AlertSheet.h"
#include "app/ui/ViewController.h"
#include "app/ui/WindowContent.h"
#include "app/channel/BoardList.h"
#include "app/discovery/DiscoveryView.h"
#include "app/discovery/TextField.h"
#include "app/ui/TutorialViewDelegate.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"

#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QDialog;

namespace lc {

class AlertSheet;
class DiscoveryTutorialView;
class PasswordSheet;
class SocketManager;
enum class AlertType : qint64;
enum class RequestType : qint64;

class DiscoveryViewController : public ViewController,
                                public DiscoveryViewDelegate,
                                public TutorialViewDelegate,
                                public TextFieldFocusDelegate {
    Q_OBJECT
public:
    static constexpr const char* kWindowTitle = "Lumacaster 2";
    static constexpr QSize kWindowSize = kMainWindowContentSize;
    static constexpr int kPairCodeLength = 9;
    static constexpr Duration kAutoReconnectWindow{90000};
    static constexpr Duration kAutoReconnectRetryDelay{1000};

    // Notifications this page observes or posts, owned where they are defined.
    static constexpr const char* kSocketConnected = SocketManager::kSocketConnected;
    static constexpr const char* kSocketConnectFailed = SocketManager::kSocketConnectFailed;
    static constexpr const char* kHeartbeatFailed = SocketManager::kHeartbeatFailed;
    static constexpr const char* kSocketConnectForbid = SocketManager::kSocketConnectForbid;
    static constexpr const char* kRefreshList = notifications::kRefreshList;
    static constexpr const char* kUploadLogFile = notifications::kUploadLogFile;
    static constexpr const char* kOpenNetworkTestView = notifications::kOpenNetworkTestView;
    static constexpr const char* kUpdateMenu = notifications::kUpdateMenu;
    static constexpr const char* kDismissAllAlertview = notifications::kDismissAllAlertview;
    // User default holding the address of the page that offers a newer client.
    static constexpr const char* kDownloadPageURLKey = "clientDownloadPageURL";

    static constexpr const char* kConnectingKey = "ConnectingDescription";
    static constexpr const char* kConnectingFailedKey = "ConnectingFailedDescription";
    static constexpr const char* kLostConnectionTitleKey = "LostConnectionTitle";
    static constexpr const char* kLostConnectionKey = "LostConnectionDescription";

    // What the page reaches outside itself; tests replace any entry. Fixed addresses and ports are here
    // so that tests can use their own.
    struct Environment {
        SocketManager* socket = nullptr; // the shared session when null
        quint16 controlPort = 8888;
        BoardList::BeaconSettings beacon;
        // The page shown once a board has admitted this computer (the shell wires the home page).
        std::function<QWidget*()> makeHomePage;
        std::function<QWidget*()> makeNetworkTestPage;
        std::function<bool(const QString& url)> openURL;
        std::function<void()> releaseSleepAssertion;
        // Run on every appearance (the installation itself on a worker thread); the permission check
        // also on every refresh.
        std::function<void()> installAudioDrivers;
        std::function<void()> checkLocalNetworkPermission;
        // Opens a new installer download (the retry of a failed one).
        std::function<void()> showDownloadSheet;
    };
    static Environment& environment();

    explicit DiscoveryViewController(QWidget* parent = nullptr);
    ~DiscoveryViewController() override;

    DiscoveryView* discoveryView() const { return discoveryView_; }
    DiscoveryTutorialView* tutorialView();
    BoardList& boardList() { return list_; }
    bool isPairingCode() const { return isPairingCode_; }
    bool isFiltering() const { return list_.isFiltering(); }
    bool isRetryTimerActive() const { return retryTimer_.isActive(); }

    // DiscoveryViewDelegate.
    void refreshDiscovery() override;
    void connectWithPairingCode() override;
    void openFilter() override;
    void closeFilter() override;
    // TutorialViewDelegate.
    void tutorialViewDidDismiss() override;
    // TextFieldFocusDelegate.
    void textFieldDidGainFocus(TextField* field) override;
    void textFieldDidLoseFocus(TextField* field) override;

    // Table rows: what a click on row `row` of the table with `tag` does; true when the row is selected.
    bool shouldSelectRow(int tag, int row);
    void reloadDeviceList();
    void reloadConnectHistory();

    void dismissViewController(QDialog* sheet) override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SocketManager& socket() const;
    void viewDidAppear();
    void viewDidDisappear();
    void logSystemInfo();
    void dressWindow();
    void restartDiscovery();

    // Pairing-code field and the recent-code drop-down.
    void pairingCodeDidChange();
    void updateConnectButton();
    void pairingCodeDidEndEditing();
    void showConnectHistory();
    void hideConnectHistory();
    void filterTextDidChange();
    void toggleFilterPanel(bool open);

    // A connection attempt.
    void startAttempt();
    void observeAttempt(bool autoReconnect);
    void removeAttemptObservers();
    void connectToBoard(const QString& ip, const QString& name);
    void connectToHostIP();
    void endChannel();
    void socketConnected();
    void socketConnectFailed();
    void autoReconnectSocketConnectFailed();
    void giveUpAttempt();
    void socketConnectForbid(const Notification& notification);
    void showHomePage();
    void showConnectFailedAlert();
    void showConnectForbidAlert(const QString& text);
    void passwordSheetDidClose(const PasswordSheet& sheet);
    void alertSheetDidClose(const AlertSheet& sheet);
    void openNetworkTestView();

    // Reconnecting to the last board after a lost session.
    void startAutoReconnect();
    void reconnectToLastBoard();
    void autoRetryTimeout();

    AlertSheet* showAlert(const QString& title, const QString& description, AlertType type, RequestType request);
    void post(const char* name);

    DiscoveryView* discoveryView_ = nullptr;
    DiscoveryTutorialView* tutorialView_ = nullptr;
    BoardList list_;
    Timer retryTimer_;
    bool isPairingCode_ = false;
    bool appeared_ = false;
};

} // namespace lc
