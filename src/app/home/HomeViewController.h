#pragma once

// The main window's content while a board has admitted this computer: the toolbar (favourite, the board's
// camera and microphone, the device switcher, shared files, main control), the feature categories, the
// sheets of the session, the board's messages that concern the page, switching boards, disconnecting and
// the lost session. A new controller is made each time the window comes back to the home page.

#include "app/channel/SocketManager.h"
#include "app/core/FeatureCategory.h"
#include "app/home/CategoryClick.h"
#include "app/channel/BoardList.h"
#include "app/home/HomeSheetOutcome.h"
#include "app/home/HomeView.h"
#include "app/ui/AlertSheet.h"
#include "app/ui/AttributedText.h"
#include "app/ui/TutorialViewDelegate.h"
#include "app/ui/ViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"

#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QSize>
#include <QString>
#include <QToolBar>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QComboBox;
class QDialog;

namespace lc {

class FeatureWindows;
class HomeTutorialView;
class MirrorContent;
class ScreenSource;
class SerialQueue;

class HomeViewController : public ViewController, public HomeViewDelegate, public TutorialViewDelegate {
    Q_OBJECT
public:
    static constexpr const char* kWindowTitle = "Lumacaster 2";
    static constexpr int kWindowWidth = 426;
    static constexpr int kToolbarButtonSize = 30;
    static constexpr QSize kHomePopupButtonSize{220, 23};
    static constexpr QSize kHomePopupArrowSize{14, 14};
    static constexpr QRect kFeatureWindowFrame{100, 0, 1200, 729};
    static constexpr Duration kFinishDisconnectDelay{100};
    static constexpr Duration kScreenCaptureAccessDelay{1000};
    static constexpr const char* kSleepReason = "Lumacaster2";

    // Toolbar item identifiers, also the object names of their controls.
    static constexpr const char* kDeviceList = "DeviceList";
    static constexpr const char* kMainControlButton = "MainControlButton";
    static constexpr const char* kFavoriteButton = "favoriteButton";
    static constexpr const char* kByomButton = "byomButton";
    static constexpr const char* kShareMediaButton = "shareMediaButton";

    // Notifications this page observes or posts.
    static constexpr const char* kSocketDisconnected = "socketDisconnected";
    static constexpr const char* kHeartbeatDisconnected = "heartbeatDisconnected";
    static constexpr const char* kCallMainControlView = "callMainControlView";
    static constexpr const char* kStopScreenMirror = "stopScreenMirror";
    static constexpr const char* kUpdateFeatureButton = HomeView::kUpdateFeatureButton;
    static constexpr const char* kEnableCategoryButton = "enableCategoryButton";
    static constexpr const char* kDisableCategoryButton = "disableCategoryButton";
    static constexpr const char* kCloseCastRequestView = "closeCastRequestView";
    static constexpr const char* kHostControllerCancel = "hostControllerCancel";
    static constexpr const char* kImageDidSelected = "imageDidSelected";
    static constexpr const char* kVideoDidSelected = "videoDidSelected";
    static constexpr const char* kMediaSelectCancel = "mediaSelectCancel";

    static constexpr const char* kNotAvailableKey = "FeatureNotAvailableDescription";
    static constexpr const char* kScreenCaptureSettingsURLKey = "screenCaptureSettingsURL";

    // What the page reaches outside itself; the shell wires it, tests replace any entry.
    struct Environment {
        SocketManager* socket = nullptr; // the shared session when null
        quint16 controlPort = SocketManager::kControlPort;
        BoardList::BeaconSettings beacon;
        // The page shown once the session has ended.
        std::function<QWidget*()> makeDiscoveryPage;
        // Makes the windows and pages of the features (the shell's maker); without one, a feature's
        // button says that the feature is not available.
        FeatureWindows* featureWindows = nullptr;
        // The outcome of the board's password sheet (presented on this page during a switch); none for
        // any other sheet.
        std::function<std::optional<bool>(QDialog* sheet)> passwordSheetOutcome;
        // Whether a camera other than our own virtual one is there. Runs on a queue of its own, never on
        // the main thread: listing devices can take seconds.
        std::function<bool()> hasCamera;
        // Whether this session may record the screen; never prompts.
        std::function<bool()> screenCaptureAllowed;
        std::function<void()> requestScreenCaptureAccess;
        // The camera and microphone prompts, while their answers are not settled yet; never blocks.
        std::function<void()> requestMediaAccess;
        std::function<bool(const QString& url)> openURL;
        std::function<void()> cancelAllDownloads;
        // The board's camera and microphone on this computer.
        std::function<bool()> isBYOMCameraRunning;
        std::function<bool()> isBYOMAudioRunning;
        std::function<void()> startBYOMCamera;
        std::function<void()> startBYOMAudio;
        std::function<void()> stopBYOM;
        // Alerts of the application on the main window's current content.
        std::function<void(const QString& title, const AttributedText& description, AlertType, RequestType)> showAppAlert;
        std::function<void()> showDoNotDisturbAlert;
        std::function<void(bool startedByUser)> checkOTA;
        std::function<std::shared_ptr<ScreenSource>()> screenSource;
    };
    static Environment& environment();

    explicit HomeViewController(QWidget* parent = nullptr);
    ~HomeViewController() override;

    HomeView* homeView() const { return homeView_; }
    HomeTutorialView* tutorialView();
    QToolBar* toolbar() const { return toolbar_; }
    QComboBox* homePopupButton() const { return homePopupButton_; }
    QPushButton* favoriteButton() const { return favoriteButton_; }
    QPushButton* byomButton() const { return byomButton_; }
    QPushButton* mainControlButton() const { return mainControlButton_; }
    QPushButton* shareMediaButton() const { return shareMediaButton_; }
    BoardList& deviceList() { return deviceList_; }
    // "Name (pair code)" of the board this computer is connected to.
    static QString currentBoardTitle();

    // HomeViewDelegate.
    void didCategoryClick(FeatureCategory category) override;
    void didDisconnectClick() override;
    // TutorialViewDelegate.
    void tutorialViewDidDismiss() override;

    void dismissViewController(QDialog* sheet) override;

    // Page updates.
    void updateDoNotDisturb();
    void applyDoNotDisturb();
    void checkSynchronize();
    void updateCategoryButtons();
    void setCategoryButtonsEnabled(bool enabled);
    void showCloseWait(bool waiting);
    void resetScreenButton();
    void updateHomePopupButton();
    void updateBYOMButton();
    void updateMainControlButton();
    void updateFavoriteButton();
    void updateShareMediaButton();

    // Toolbar actions.
    void homePopupButtonWasSelected(int index);
    void didFavoriteClick();
    void didMainControlClick();
    void didShareMediaClick();
    void didBYOMClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    SocketManager& socket() const;
    void viewDidAppear();
    void viewDidDisappear();
    void dressWindow();
    void buildToolbar();
    QPushButton* makeToolbarButton(const char* name);
    // A toolbar shows or hides its items through their actions, never through the widgets.
    void setToolbarItemVisible(QWidget* item, bool visible);
    void removeToolbar();
    void observe();
    void restoreLostSession();
    void post(const char* name);

    // Categories and feature windows.
    CategoryClickInput clickInput() const;
    void lookForCameraThenClick();
    void finishCameraClick(bool hasCamera);
    void carryOut(FeatureCategory clicked, const CategoryClickOutcome& outcome);
    void open(ClickOpens opens);
    bool openFeatureWindow(FeatureCategory category, const QString& mediaType);
    void featureNotAvailable();
    void openExtendedDisplay();
    void openRememberedDisplay(quint32 displayID);
    void openDisplay(const MirrorContent& content);
    void showMirrorContentSelectSheet();
    void resetScreenFeature();
    void openMediaPicker(FeatureCategory category);
    void mediaDidSelect(FeatureCategory category);
    void mediaSelectCancel();
    void showDoNotDisturbRequestAlert();
    void showScreenCapturePrivacyAlert();
    // Puts `page` in the home page's place, or says that it is not available where there is none.
    void openMainWindowPage(QWidget* page);
    // What `make` gives from the shell's feature windows; nothing (null, false) where none are wired.
    template <typename Make>
    static auto fromFeatureWindows(Make make) -> decltype(make(std::declval<FeatureWindows&>()))
    {
        FeatureWindows* windows = environment().featureWindows;
        return windows ? make(*windows) : decltype(make(*windows)){};
    }

    // Board messages.
    void handle(const Notification& notification);
    void handleBYOM(const QJsonObject& message);
    void showBYOMDenyAlert(const QJsonObject& message);
    void updateMainController();

    // Switching boards, disconnecting, the lost session.
    void connectTo(const Service& service);
    void observeSwitch();
    void removeSwitchObservers();
    void socketConnected();
    void socketConnectFailed();
    void socketConnectForbid(const Notification& notification);
    void showConnectFailedAlert();
    void showConnectForbidAlert(const QString& text);
    void showDisconnectAlert();
    void heartbeatDisconnected();
    // The one teardown; a user's teardown also ends any automatic reconnection.
    void disconnect(bool keepReconnecting = false);
    void finishDisconnect(bool wasDownloading);
    void backToDiscovery(bool wasDownloading);
    void sheetDidClose(const AlertSheet& sheet);

    AlertSheet* showHomeAlert(const QString& description, AlertType type = AlertType::alert,
                              RequestType request = RequestType::alert, const QString& title = {});

    HomeView* homeView_;
    HomeTutorialView* tutorialView_ = nullptr;
    QPointer<QToolBar> toolbar_;
    QPointer<HomeButton> closeWaitButton_;
    QComboBox* homePopupButton_;
    // The toolbar owns its buttons and goes when the page leaves the window; refreshes queued before
    // that find them gone.
    QPointer<QPushButton> byomButton_;
    // What the log last said of the BYOM item ("hidden", "disabled", "enabled", "running").
    QString byomItemState_;
    QPointer<QPushButton> favoriteButton_;
    QPointer<QPushButton> mainControlButton_;
    QPointer<QPushButton> shareMediaButton_;
    BoardList deviceList_;
    bool appeared_ = false;
    bool tearingDown_ = false;
    bool wasDownloading_ = false;
    // Observations registered for the duration of a board switch, and of a media picker.
    bool observingSwitch_ = false;
    // The toolbar's BYOM button asked the board to start and has no answer yet.
    bool byomRequestPending_ = false;
    // Counts the category clicks: a camera lookup answers only if no other click came after its own.
    quint64 categoryClicks_ = 0;
    // Made at the first camera click; last, so that a lookup under way ends before the rest goes.
    std::unique_ptr<SerialQueue> cameraLookup_;
};

} // namespace lc
