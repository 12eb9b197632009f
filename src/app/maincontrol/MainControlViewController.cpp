#include "app/maincontrol/MainControlViewController.h"

#include "app/channel/IncomingVocabulary.h"
#include "app/channel/SocketManager.h"
#include "app/core/BoardValues.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/core/SessionIdentifier.h"
#include "app/core/SettingsKeys.h"
#include "app/maincontrol/FloatingWindowSheet.h"
#include "app/maincontrol/MainControlTypeButton.h"
#include "app/maincontrol/MainControlAdvanceViewController.h"
#include "app/maincontrol/MainControlTutorialView.h"
#include "app/maincontrol/MainControllerSheet.h"
#include "app/maincontrol/ModeratorSession.h"
#include "app/sessionkit/SessionPage.h"
#include "app/ui/AlertSheet.h"
#include "app/ui/PageScroller.h"
#include "app/ui/WindowOverlay.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolBar>
#include <QVBoxLayout>

namespace lc {

namespace {

QString latin1(const char* text)
{
    return QString::fromLatin1(text);
}

bool sameClient(const Device& stored, const Device& changed)
{
    if (stored.name != changed.name)
        return false;
    if (stored.uid)
        return changed.uid && *changed.uid == *stored.uid;
    return stored.ip == changed.ip;
}

} // namespace

MainControlViewController::MainControlViewController(QWidget* parent)
    : ViewController(parent), mainControlView_(new MainControlView),
      mainControlBackButton_(ModeratorSession::makeToolbarButton(ModeratorSession::kBackButton, QStringLiteral("toolbar_back"))),
      mainControlAdviceButton_(ModeratorSession::makeToolbarButton(ModeratorSession::kAdviceButton, QStringLiteral("toolbar_admin_setting"))),
      mainControlTutorialButton_(ModeratorSession::makeToolbarButton(ModeratorSession::kTutorialButton, QStringLiteral("tutorial_normal")))
{
    setObjectName(QStringLiteral("MainControlViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makePageScroller(mainControlView_, MainControlView::kHeight, this));
    mainControlView_->delegate = this;
    mainControlView_->blurView()->delegate = this;
    mainControlBackButton_->setToolTip(Localization::localized(QStringLiteral("Back")));
    mainControlAdviceButton_->setToolTip(Localization::localized(QStringLiteral("AdvanceSettingTitle")));
    mainControlTutorialButton_->setToolTip(Localization::localized(QStringLiteral("TutorialMCAdvanceDescription")));
    // The toolbar owns its buttons while it shows them; until then, and after it, this page does.
    for (QPushButton* button : {mainControlBackButton_, mainControlAdviceButton_, mainControlTutorialButton_}) {
        button->setParent(this);
        button->hide();
    }
    connect(mainControlBackButton_, &QPushButton::clicked, this, [this] { didBackClick(); });
    connect(mainControlAdviceButton_, &QPushButton::clicked, this, [this] { didAdviceClick(); });
    connect(mainControlTutorialButton_, &QPushButton::clicked, this, [this] { didTutorialClick(); });

    setCountLine();
    devices_ = HomeManger::shared().deviceListArray;
    MainQueue::async(this, [this] { reloadDevices(); });
}

MainControlViewController::~MainControlViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

MainControlTutorialView* MainControlViewController::tutorialView()
{
    if (!tutorialView_) {
        tutorialView_ = new MainControlTutorialView;
        tutorialView_->setDelegate(this);
        tutorialView_->setControls(mainControlAdviceButton_, mainControlView_);
        QObject::connect(this, &QObject::destroyed, tutorialView_, &QObject::deleteLater);
    }
    return tutorialView_;
}

void MainControlViewController::setCountLine()
{
    mainControlView_->connectDeviceText()->setText(
        Localization::localized(QStringLiteral("MainControlConnectDeviceTitle")).arg(HomeManger::shared().deviceListArray.size()));
}

void MainControlViewController::showEvent(QShowEvent* event)
{
    ViewController::showEvent(event);
    if (appeared_)
        return;
    appeared_ = true;
    viewDidAppear();
}

void MainControlViewController::hideEvent(QHideEvent* event)
{
    ViewController::hideEvent(event);
    if (event->spontaneous() || !appeared_)
        return;
    appeared_ = false;
    viewDidDisappear();
}

void MainControlViewController::viewDidAppear()
{
    toolbar_ = ModeratorSession::dressWindow(this, QStringLiteral("MainControlTitle"), {mainControlBackButton_},
                                             {mainControlTutorialButton_, mainControlAdviceButton_});
    orderTabChain();
    if (toolbar_) {
        if (!TutorialOverlay::isSeen(tutorialView()->seenFlag())) {
            WindowOverlay::addOverlayView(window(), tutorialView());
            tutorialView()->show();
        }
    }
    observe();
    LC_LOG_INFO("[MainControlViewController] moderator window shown with {} clients", HomeManger::shared().deviceListArray.size());
}

void MainControlViewController::viewDidDisappear()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void MainControlViewController::observe()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.removeObserver(this);
    auto on = [this, &center](const char* name, std::function<void(const Notification&)> handler) {
        center.addObserver(this, latin1(name), std::move(handler));
    };
    on(incoming::kHostControllerClientRefresh, [this](const Notification&) {
        devices_ = HomeManger::shared().deviceListArray;
        // A board that sends lists faster than the rows are made sees its newest list shown once, not every
        // list in turn: the reload already waiting shows whatever list is newest when it runs.
        if (listReloadQueued_)
            return;
        listReloadQueued_ = true;
        MainQueue::async(this, [this] {
            listReloadQueued_ = false;
            reloadDevices();
        });
    });
    on(incoming::kHostControllerHostRefresh, [this](const Notification&) {
        MainQueue::async(this, [this] {
            ModeratorSession::post(kCloseFloatingview);
            mainControlView_->updateButtonStates();
            applyCoverRule();
        });
    });
    on(incoming::kHostControllerAbandon, [this](const Notification&) {
        MainQueue::async(this, [this] { ModeratorSession::switchToHome(this); });
    });
    SessionPage::observeSessionLoss(this);
    on(incoming::kUpdateDoNotDisturb, [this](const Notification&) {
        if (HomeManger::shared().isDoNotDisturbEnable)
            ModeratorSession::post(notifications::kCloseAlertview);
        MainQueue::async(this, [this] { mainControlView_->updateButtonStates(); });
    });
}

// The client list

void MainControlViewController::reloadDevices()
{
    QList<Device>* lists[] = {&devicesMirrorUp_, &devicesTxButton_, &devicesAirplay_, &devicesMiracast_, &devicesChromeCast_,
                              &devicesMirrorDown_, &devicesConnected_, &devicesWebcasting_};
    for (QList<Device>* list : lists)
        list->clear();
    // Indexed by the status's raw value.
    for (const Device& device : std::as_const(devices_))
        lists[rawValue(device.status)]->append(device);
    setCountLine();
    reloadTable();
}

int MainControlViewController::numberOfRows()
{
    applyCoverRule();
    switch (mainControlType_) {
    case MainControlType::mirrorUp:
        return static_cast<int>(devicesMirrorUp_.size() + devicesTxButton_.size() + devicesAirplay_.size() + devicesMiracast_.size()
                                + devicesChromeCast_.size() + devicesWebcasting_.size());
    case MainControlType::mirrorDown:
        return static_cast<int>(devicesMirrorDown_.size());
    case MainControlType::connected:
        return static_cast<int>(devicesConnected_.size());
    }
    return 0;
}

void MainControlViewController::reloadTable()
{
    QList<QWidget*> rows;
    const int count = numberOfRows();
    rows.reserve(count);
    for (int row = 0; row < count; ++row) {
        MCDeviceCell* cell = makeDeviceCell(row);
        cell->delegate = this;
        rows.append(cell);
    }
    mainControlView_->setRows(rows);
    // The list is as high as this tab's rows: another tab's longer list leaves no empty band under them.
    mainControlView_->setTableHeight(mainControlView_->contentHeight());
    if (tutorialView_)
        tutorialView_->setControls(mainControlAdviceButton_, mainControlView_);
    orderTabChain();
}

void MainControlViewController::orderTabChain()
{
    QList<QWidget*> order;
    if (toolbar_)
        order = {mainControlBackButton_, mainControlTutorialButton_, mainControlAdviceButton_};
    ModeratorSession::chainTabOrder(order + mainControlView_->keyboardOrder());
}

MCDeviceCell* MainControlViewController::makeDeviceCell(int row)
{
    auto* cell = new MCDeviceCell;
    for (QWidget* item : {static_cast<QWidget*>(cell->touchButton()), static_cast<QWidget*>(cell->annotationButton()),
                          static_cast<QWidget*>(cell->visibleButton()), static_cast<QWidget*>(cell->dualScreenDisplayButton()),
                          cell->visibleLine()})
        item->hide();
    Device device;
    bool inList = false;
    switch (mainControlType_) {
    case MainControlType::mirrorDown:
        if (row == 0)
            cell->setStatusImage(groupIconName(MainControlStatus::mirrorDown));
        cell->setGroupEnd(row == devicesMirrorDown_.size() - 1);
        if (row >= 0 && row < devicesMirrorDown_.size()) {
            device = devicesMirrorDown_.at(row);
            inList = true;
            cell->touchButton()->show();
            cell->annotationButton()->show();
        }
        cell->deviceTextTrailing = -80;
        break;
    case MainControlType::connected:
        if (row == 0)
            cell->setStatusImage(groupIconName(MainControlStatus::connected));
        cell->setGroupEnd(row == devicesConnected_.size() - 1);
        if (row >= 0 && row < devicesConnected_.size()) {
            device = devicesConnected_.at(row);
            inList = true;
        }
        cell->deviceTextTrailing = -8;
        break;
    case MainControlType::mirrorUp: {
        const QList<Device>* groups[] = {&devicesMirrorUp_, &devicesTxButton_,
                                         &devicesAirplay_, &devicesMiracast_, &devicesChromeCast_, &devicesWebcasting_};
        int start = 0;
        for (std::size_t group = 0; group < std::size(groups); ++group) {
            const QList<Device>& list = *groups[group];
            const int position = row - start;
            if (position >= 0 && position < list.size()) {
                const MainControlStatus status = kMirrorUpGroupOrder[group];
                if (position == 0)
                    cell->setStatusImage(groupIconName(status));
                cell->setGroupEnd(position == list.size() - 1);
                device = list.at(position);
                inList = true;
                const bool highResolutionHidesVisibility =
                    (status == MainControlStatus::airplay || status == MainControlStatus::chromecast) && isHostHighResolution;
                if (device.display) {
                    if (!highResolutionHidesVisibility)
                        cell->visibleButton()->show();
                    cell->dualScreenDisplayButton()->show();
                    cell->visibleLine()->show();
                    cell->visibleLineTrailing = -80;
                    cell->deviceTextTrailing = -88;
                    cell->dualScreenDisplayButton()->setChecked(*device.display == 0);
                } else {
                    if (!highResolutionHidesVisibility)
                        cell->visibleButton()->show();
                    cell->visibleLine()->show();
                    cell->visibleLineTrailing = -42;
                    cell->deviceTextTrailing = -50;
                }
                break;
            }
            start += static_cast<int>(list.size());
        }
        break;
    }
    }
    cell->device = device;
    if (device.name) {
        cell->setName(*device.name);
        const bool dimmed = mainControlType_ == MainControlType::mirrorUp && !device.visible;
        cell->setTextAlpha(dimmed ? 0.5 : 1.0);
        cell->visibleButton()->setChecked(!dimmed);
    }
    cell->mainControlLine()->setVisible(inList && isOwnDevice(device, sessionIdentifier(), HomeManger::shared().clientIP));
    cell->annotationButton()->setChecked(device.annotation);
    cell->touchButton()->setChecked(device.touch);
    cell->relayout();
    return cell;
}

void MainControlViewController::applyCoverRule()
{
    const bool hidden = HomeManger::shared().isForeground || mainControlType_ != MainControlType::mirrorUp;
    mainControlView_->blurView()->setVisible(!hidden);
    if (!hidden)
        mainControlView_->blurView()->raise();
}

// Calls from the panel, the cover, the rows and the tutorial

void MainControlViewController::sendLayout(const Device& device)
{
    ModeratorSession::socket().sendHostRefreshMode(device.ip, device.name, device.uid);
}

void MainControlViewController::didFloatingWindowClick()
{
    HomeManger& home = HomeManger::shared();
    if (home.mode == HostMode::floating)
        return;
    QList<Device> candidates;
    for (const Device& device : std::as_const(home.deviceListArray))
        if (device.visible && isCastingStatus(device.status))
            candidates.append(device);
    if (candidates.size() >= 2) {
        MainQueue::async(this, [this] {
            auto* sheet = new FloatingWindowSheet;
            sheet->setFixedSize(kFloatingSheetSize);
            presentAsSheet(sheet);
        });
        return;
    }
    home.mode = home.supportMode == HostSupportMode::floating ? HostMode::floating : HostMode::fullscreen;
    sendLayout(candidates.isEmpty() ? Device{} : candidates.front());
}

void MainControlViewController::didSplitClick()
{
    HomeManger& home = HomeManger::shared();
    if (home.mode == HostMode::split)
        return;
    home.mode = HostMode::split;
    sendLayout(Device{});
}

void MainControlViewController::didTypeClick(MainControlType type)
{
    mainControlType_ = type;
    MainQueue::async(this, [this] {
        reloadTable();
        static constexpr const char* kTabNames[] = {"mirror-up", "mirror-down", "connected"};
        LC_LOG_INFO("[MainControlViewController] the {} tab lists {} clients", kTabNames[static_cast<int>(mainControlType_)],
                    numberOfRows());
    });
}

void MainControlViewController::didClearAnnotationClick()
{
    MainQueue::async(this, [this] {
        ModeratorSession::presentAlert(this, QStringLiteral("ClearAllAnnotationDescription"), AlertType::confirm, RequestType::clearAll);
    });
}

void MainControlViewController::didDisconnectAllClick()
{
    MainQueue::async(this, [this] {
        ModeratorSession::presentAlert(this, QStringLiteral("DisconnectAllDescription"), AlertType::confirm, RequestType::disconnectAll);
    });
}

void MainControlViewController::didForegroundClick()
{
    HomeManger::shared().isForeground = true;
    ModeratorSession::socket().sendHostRefreshSettings();
    MainQueue::async(this, [this] { applyCoverRule(); });
}

QList<Device> MainControlViewController::mergedClientList(const QList<Device>& list, const Device& changed)
{
    QList<Device> merged;
    merged.reserve(list.size());
    for (const Device& stored : list) {
        if (!sameClient(stored, changed)) {
            merged.append(stored);
            continue;
        }
        Device entry = changed;
        entry.uid = stored.uid;
        entry.previewURL = QString();
        entry.category = QString();
        entry.isRemoteUser = false;
        merged.append(entry);
    }
    return merged;
}

void MainControlViewController::refreshClient(const Device& device)
{
    MainQueue::async(this, [this, device] {
        ModeratorSession::socket().sendClientRefresh(device);
        HomeManger& home = HomeManger::shared();
        home.deviceListArray = mergedClientList(home.deviceListArray, device);
        devices_ = home.deviceListArray;
        MainQueue::async(this, [this] { reloadDevices(); });
    });
}

void MainControlViewController::showControllerSheet(const Device& device)
{
    MainQueue::async(this, [this, device] {
        auto* sheet = new MainControllerSheet;
        sheet->setFixedSize(kControllerSheetSize);
        sheet->device = device;
        presentAsSheet(sheet);
    });
}

void MainControlViewController::tutorialViewDidDismiss()
{
    tutorialView()->dismiss();
}

// Toolbar actions

void MainControlViewController::didBackClick()
{
    ModeratorSession::switchToHome(this);
}

void MainControlViewController::didAdviceClick()
{
    const HomeManger& home = HomeManger::shared();
    if (home.orvi && !home.isRestrictedUser)
        switchWindowContent(new MainControlAdvanceViewController);
    else
        MainQueue::async(this, [this] { showAdvanceUnavailableAlert(); });
}

void MainControlViewController::didTutorialClick()
{
    if (!window() || window() == this)
        return;
    WindowOverlay::addOverlayView(window(), tutorialView());
    tutorialView()->show();
    tutorialView()->raise();
}

// Hand-over and abandon

void MainControlViewController::askAbandonConfirmation(const Device& device)
{
    abandonDevice_ = device;
    ModeratorSession::presentAlert(this, QStringLiteral("AbandonMainControlDescription"), AlertType::confirm, RequestType::abandonMC);
}

void MainControlViewController::handOver()
{
    if (!abandonDevice_)
        return;
    if (isOwnDevice(*abandonDevice_, sessionIdentifier(), HomeManger::shared().clientIP)) {
        abandonMainControl();
        return;
    }
    const Device& device = *abandonDevice_;
    ModeratorSession::socket().sendHostController(ControlAction::transfer, device.name, device.ip, device.uid);
    ModeratorSession::leaveHostRole(this);
}

void MainControlViewController::abandonMainControl()
{
    SocketManager& socket = ModeratorSession::socket();
    socket.sendHostTransferAbandon();
    HomeManger::shared().isDoNotDisturbEnable = false;
    socket.sendDoNotDisturbStatus();
    ModeratorSession::leaveHostRole(this);
}

void MainControlViewController::showAdvanceUnavailableAlert()
{
    const HomeManger& home = HomeManger::shared();
    QString key;
    if (!home.orvi)
        key = QStringLiteral("OrviLogoutDescription");
    else if (home.isRestrictedUser)
        key = QStringLiteral("RestrictedUserDescription");
    ModeratorSession::presentAlert(this, key, AlertType::alert, RequestType::orviSetting);
}

// Sheet outcomes

void MainControlViewController::dismissViewController(QDialog* sheet)
{
    ViewController::dismissViewController(sheet);
    if (const auto* alert = qobject_cast<AlertSheet*>(sheet)) {
        if (ModeratorSession::answerBoardRequest(this, *alert))
            return;
        const bool confirmed = alert->confirmType() == ConfirmType::confirm;
        switch (alert->requestType()) {
        case RequestType::clearAll:
            if (confirmed)
                ModeratorSession::socket().send(QJsonObject{{latin1(incoming::kType), latin1(incoming::kHostController)},
                                                            {latin1(incoming::kCmd), latin1(incoming::kClearAnnotation)}});
            break;
        case RequestType::abandonMC:
            if (confirmed)
                handOver();
            break;
        case RequestType::disconnectAll:
            if (confirmed)
                ModeratorSession::socket().sendDisconnectAll();
            break;
        case RequestType::orviSetting:
            MainQueue::async(this, [this] { mainControlView_->updateButtonStates(); });
            break;
        default:
            break;
        }
        return;
    }
    if (qobject_cast<FloatingWindowSheet*>(sheet)) {
        MainQueue::async(this, [this] {
            const bool split = HomeManger::shared().mode == HostMode::split;
            mainControlView_->floatingWindowButton()->setChecked(!split);
            mainControlView_->splitButton()->setChecked(split);
        });
        return;
    }
    if (const auto* controller = qobject_cast<MainControllerSheet*>(sheet)) {
        if (controller->confirmType() == ConfirmType::confirm) {
            const Device device = controller->device.value_or(Device{});
            const bool hasDevice = controller->device.has_value();
            MainQueue::async(this, [this, device, hasDevice] {
                if (hasDevice)
                    askAbandonConfirmation(device);
                else {
                    abandonDevice_.reset();
                    ModeratorSession::presentAlert(this, QStringLiteral("AbandonMainControlDescription"), AlertType::confirm,
                                                   RequestType::abandonMC);
                }
            });
        }
    }
}

} // namespace lc
