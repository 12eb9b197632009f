// The camera window: its views and toolbar, the camera choice, the mute, the shutter, the alerts and
// every way it ends.

#include "app/casting/CameraViewController.h"

#include "app/capture/CameraList.h"
#include "app/capture/CameraStill.h"
#include "app/capture/LCCameraCapture.h"
#include "app/capture/MediaDeviceManager.h"
#include "app/capture/RTCCameraCapturer.h"
#include "app/capture/RTCClient.h"
#include "app/casting/ScreenshotSheet.h"
#include "app/castkit/ImageButton.h"
#include "app/channel/MessageVocabulary.h"
#include "app/channel/SocketManager.h"
#include "app/core/AppNotifications.h"
#include "app/core/BoardValues.h"
#include "app/core/CaptureSettings.h"
#include "app/core/FeatureCategory.h"
#include "app/core/HomeManger.h"
#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/ui/AlertSheet.h"
#include "app/ui/BoardScreenSurface.h"
#include "app/ui/DefaultTitleBar.h"
#include "app/ui/Palette.h"
#include "app/ui/TextMeasure.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>
#include <QToolBar>
#include <QUrl>

namespace lc {

namespace {

constexpr QSize kShutterSize{80, 80};
constexpr int kShutterBottom = 60;
constexpr QSize kMuteSize{30, 23};
constexpr QSize kPopupSize{206, 23};
constexpr QSize kLensSize{24, 24};

QString localized(const char* key)
{
    return Localization::localized(QString::fromLatin1(key));
}

} // namespace

CameraViewController::Environment& CameraViewController::environment()
{
    static Environment env;
    return env;
}

CameraViewController::CameraViewController(QWidget* parent)
    : ViewController(parent),
      cameraView_(new BoardScreenSurface(this)),
      screenshotButton_(makeNamedImageButton(this, QStringLiteral("camera_shutter"), QStringLiteral("Take a still"), kShutterSize)),
      audioMuteButton_(makeNamedImageButton(this, QStringLiteral("camera_microphone_off_normal"), QStringLiteral("Microphone"),
                                            kMuteSize)),
      cameraPopupButton_(new QComboBox(this))
{
    setObjectName(QStringLiteral("CameraViewController"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    cameraView_->setObjectName(QStringLiteral("cameraView"));
    screenshotButton_->setObjectName(QStringLiteral("screenshotButton"));
    audioMuteButton_->setObjectName(QStringLiteral("audioMuteButton"));
    cameraPopupButton_->setObjectName(QStringLiteral("cameraPopupButton"));
    cameraPopupButton_->setAccessibleName(QStringLiteral("Camera"));
    cameraPopupButton_->setFixedSize(kPopupSize + QSize(0, 4));
    screenshotButton_->setEnabled(isHostSupportScreenshot);
    screenshotButton_->raise();
    updateMuteImage();
    connect(screenshotButton_, &QPushButton::clicked, this, [this] { screenshotClick(); });
    connect(audioMuteButton_, &QPushButton::clicked, this, [this] { audioMuteClick(); });
    connect(cameraPopupButton_, &QComboBox::activated, this, [this](int index) { cameraPopupButtonWasSelected(index); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { closeCastWindow(); });
    escape->setContext(Qt::WindowShortcut);
}

CameraViewController::~CameraViewController()
{
    // A window destroyed without closing (the program quits) still ends its cast.
    if (!closed_)
        endCast();
}

// Loading and appearing.

void CameraViewController::showEvent(QShowEvent* event)
{
    ViewController::showEvent(event);
    if (!loaded_) {
        loaded_ = true;
        viewDidLoad();
    }
    viewDidAppear();
}

void CameraViewController::viewDidLoad()
{
    layoutViews();
    auto add = [this](const QString& name, std::function<void(const Notification&)> handler) {
        observations_.add(name, std::move(handler));
    };
    add(QString::fromLatin1(notifications::kCloseCastView), [this](const Notification&) { closeView(); });
    add(QStringLiteral("StopCallUp"), [this](const Notification&) { closeView(); });
    add(QStringLiteral("ReceiveSocketMessage"), [this](const Notification& n) { handle(n.userInfo); });
    add(QString::fromLatin1(MediaDeviceManager::kUpdateCameraList),
        [this](const Notification&) { MainQueue::async(this, [this] { reloadCameraPopup(); }); });
    add(QString::fromLatin1(MediaDeviceManager::kCameraNotExist),
        [this](const Notification&) { MainQueue::async(this, [this] { showCameraErrorAlert(); }); });
    reloadCameraPopup();
    if (isFromScreenshot) {
        startCameraMirror();
        startDeviceWatch();
        return;
    }
    permission_.load();
}

void CameraViewController::viewDidAppear()
{
    auto* main = qobject_cast<QMainWindow*>(window());
    if (!main || main == static_cast<QWidget*>(this))
        return;
    if (topLevel_ != main) {
        topLevel_ = main;
        main->installEventFilter(this);
    }
    setDefaultTitleBar(main, localized("CameraTitle"));
    main->setWindowTitle(localized("CameraTitle"));
    QPalette palette = main->palette();
    palette.setColor(QPalette::Window, Qt::black);
    main->setPalette(palette);
    installToolbar();
    // The camera window takes the keyboard when it opens: Escape ends the cast at once.
    main->raise();
    main->activateWindow();
    // Once the toolbar is on screen: a hidden widget cannot take the keyboard, and the window would give it
    // to its first control, the shutter, instead of the camera choice that comes first in reading order.
    MainQueue::async(this, [this] { cameraPopupButton_->setFocus(Qt::ActiveWindowFocusReason); });
}

void CameraViewController::installToolbar()
{
    auto* main = qobject_cast<QMainWindow*>(topLevel_.data());
    if (!main || main->findChild<QToolBar*>(QStringLiteral("cameraToolbar")))
        return;
    // Back from the still view: its toolbar goes with it.
    for (QToolBar* other : main->findChildren<QToolBar*>())
        other->deleteLater();
    auto* toolbar = new QToolBar(main);
    toolbar->setObjectName(QStringLiteral("cameraToolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    toolbar->setStyleSheet(QStringLiteral("QToolBar { background: %1; border: none; spacing: 6px; padding: 4px 8px; }")
                               .arg(Palette::titleBarBackground().name()));
    auto flexible = [toolbar] {
        auto* space = new QWidget(toolbar);
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        return space;
    };
    auto* lens = new QLabel(toolbar);
    lens->setPixmap(ImageAsset::pixmap(QStringLiteral("camera_lens_icon"), kLensSize));
    lens->setFixedSize(kLensSize);
    toolbar->addWidget(flexible());
    toolbar->addWidget(lens);
    toolbar->addWidget(cameraPopupButton_);
    toolbar->addWidget(flexible());
    toolbar->addWidget(audioMuteButton_);
    main->addToolBar(Qt::TopToolBarArea, toolbar);
    setTabOrder(cameraPopupButton_, audioMuteButton_);
    setTabOrder(audioMuteButton_, screenshotButton_);
}

void CameraViewController::layoutViews()
{
    cameraView_->setGeometry(rect());
    screenshotButton_->move((width() - kShutterSize.width()) / 2, height() - kShutterBottom - kShutterSize.height());
    screenshotButton_->raise();
}

void CameraViewController::resizeEvent(QResizeEvent* event)
{
    ViewController::resizeEvent(event);
    layoutViews();
}

// Sending and starting.

void CameraViewController::sendCastRequest()
{
    SocketManager::shared().sendCastRequest(QString(), CastCategory::camera);
}

void CameraViewController::sendCastRequestCancel()
{
    SocketManager::shared().sendCastRequestCancel();
}

void CameraViewController::startCast()
{
    if (closed_)
        return;
    SocketManager::shared().sendClientSettings(true);
    MainQueue::async(this, [this] {
        if (closed_)
            return;
        startCameraMirror();
        startDeviceWatch();
    });
}

void CameraViewController::startCameraMirror()
{
    machine_.move(ScreenCastEvent::approved);
    LC_LOG_INFO("[CameraViewController] the camera cast starts");
    SocketManager::shared().sendStartCall(QStringLiteral("up"), CastCategory::camera);
}

void CameraViewController::startDeviceWatch()
{
    // A new start replaces the manager of the last one.
    mediaDeviceManager_ = std::make_unique<MediaDeviceManager>();
}

void CameraViewController::setMainToolbarEnabled(bool enabled)
{
    if (environment().setMainToolbarEnabled)
        environment().setMainToolbarEnabled(enabled);
}

void CameraViewController::presentCastSheet(QDialog* sheet)
{
    presentAsSheet(sheet);
}

// The user's controls.

void CameraViewController::updateMuteImage()
{
    setImageButtonPicture(audioMuteButton_, QString::fromLatin1(isLocalAudioMuted ? "camera_microphone_off_normal"
                                                                                  : "camera_microphone_on_normal"));
    audioMuteButton_->setAccessibleName(isLocalAudioMuted ? QStringLiteral("Microphone off") : QStringLiteral("Microphone on"));
}

void CameraViewController::audioMuteClick()
{
    isLocalAudioMuted = !isLocalAudioMuted;
    updateMuteImage();
    LC_LOG_INFO("[CameraViewController] the microphone is {}", isLocalAudioMuted ? "muted" : "on");
    // The TCP capture reads the flag for every sound sample by itself.
    if (client_)
        client_->applyAudioRule();
}

void CameraViewController::reloadCameraPopup()
{
    const HomeManger& home = HomeManger::shared();
    reloadingPopup_ = true;
    cameraPopupButton_->clear();
    cameraPopupButton_->addItems(home.cameraListArray);
    cameraPopupButton_->setCurrentIndex(static_cast<int>(home.cameraListArray.indexOf(home.selectedCameraName)));
    reloadingPopup_ = false;
}

void CameraViewController::cameraPopupButtonWasSelected(int index)
{
    HomeManger& home = HomeManger::shared();
    if (reloadingPopup_ || index < 0 || index >= home.cameraListArray.size())
        return;
    const QString name = home.cameraListArray.at(index);
    if (name == home.selectedCameraName)
        return;
    const QString previous = home.selectedCameraName;
    home.selectedCameraName = name;
    const CameraListing listing = CameraListing::of(CameraDevices::list(), name);
    home.cameraListArray = listing.names;
    if (listing.names.isEmpty())
        home.selectedCameraName.clear();
    else if (!listing.selectedFound)
        home.selectedCameraName = previous;
    NotificationCenter::defaultCenter().post(QString::fromLatin1(MediaDeviceManager::kUpdateCameraList));
    if (!listing.selectedFound) {
        MainQueue::async(this, [this] { showCameraNotFoundAlert(); });
        return;
    }
    LC_LOG_INFO("[CameraViewController] the camera is now {}", name.toStdString());
    // The video track keeps flowing from the same capturer: the board is told nothing.
    if (captureController_) {
        captureController_->stopCameraCapture();
        captureController_->startCameraCapture();
    }
    if (tcpScreenCapture_) {
        tcpScreenCapture_->stopCameraCapture();
        startTcpPath();
    }
}

void CameraViewController::screenshotClick()
{
    if (!captureController_ && !tcpScreenCapture_)
        return;
    stillObservation_.clear();
    stillObservation_.add(QString::fromLatin1(CameraStill::kImageSaved), [this](const Notification& n) {
        stillObservation_.clear();
        const QString path = n.userInfo.value(QString::fromLatin1(CameraStill::kImageURL)).toUrl().toLocalFile();
        showScreenshotSheet(path);
    });
    if (captureController_)
        captureController_->requestPreviewCapture();
    else
        tcpScreenCapture_->takePreviewImage();
}

void CameraViewController::showScreenshotSheet(const QString& stillPath)
{
    if (closed_)
        return;
    auto* sheet = new ScreenshotSheet(stillPath);
    presentAsSheet(sheet);
}

// Alerts.

void CameraViewController::presentAlert(const QString& title, const QString& description, RequestType request)
{
    // One alert at a time: a camera lost twice in a row is told once.
    if (closed_ || (topLevel_ && attachedSheet(topLevel_)))
        return;
    setMainToolbarEnabled(false);
    auto* sheet = new AlertSheet;
    sheet->alertTitleText()->setPlainText(title);
    sheet->setDescription(description);
    sheet->setAlertType(AlertType::alert);
    sheet->setRequestType(request);
    sheet->setFixedSize(AlertSheet::kWidth, measureTextHeight(description, AlertSheet::kDescriptionWidth) + AlertSheet::kBaseHeight);
    presentAsSheet(sheet);
}

void CameraViewController::showCameraErrorAlert()
{
    LC_LOG_INFO("[CameraViewController] the camera of the cast is gone");
    presentAlert(localized("CameraErrorTitle"), localized("CameraErrorDescription"), RequestType::alert);
}

void CameraViewController::showCameraNotFoundAlert()
{
    presentAlert(localized("CameraNotFoundDescription"), QString(), RequestType::cameraNotFound);
}

void CameraViewController::dismissViewController(QDialog* sheet)
{
    ViewController::dismissViewController(sheet);
    MainQueue::async(this, [this] { setMainToolbarEnabled(true); });
    if (const auto* alert = qobject_cast<AlertSheet*>(sheet)) {
        if (alert->requestType() != RequestType::cameraNotFound
            && CastPermissionRequest::closesWindow(alert->requestType(), alert->confirmType()))
            closeCastWindow();
        return;
    }
    const auto* still = qobject_cast<ScreenshotSheet*>(sheet);
    if (!still || !still->isConfirm() || closed_)
        return;
    // The board closes the camera cast, then shows the still in its place.
    QWidget* stillView = environment().makeStillView ? environment().makeStillView(still->imagePath()) : nullptr;
    if (!stillView)
        return;
    endCast();
    HomeManger& home = HomeManger::shared();
    LC_LOG_DEBUG("[CameraViewController] needWaitClose = true");
    home.needWaitClose = true;
    home.startWebRTCTimer();
    // The still view owns the window now; it ends the feature when it closes.
    home.activeFeature = FeatureCategory::camera;
    if (topLevel_)
        topLevel_->removeEventFilter(this);
    switchWindowContent(stillView);
}

// Closing.

void CameraViewController::closeCastWindow()
{
    MainQueue::async(this, [this] {
        setMainToolbarEnabled(true);
        if (topLevel_)
            topLevel_->close();
        else
            windowWillClose();
    });
}

bool CameraViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == topLevel_ && event->type() == QEvent::Close)
        windowWillClose();
    return ViewController::eventFilter(watched, event);
}

void CameraViewController::stopCameraMirror()
{
    observations_.clear();
    stillObservation_.clear();
    permission_.stop();
    if (!closed_)
        LC_LOG_INFO("[CameraViewController] the camera cast stops ({})", describe(machine_.stage()));
    carryOut(machine_.move(ScreenCastEvent::close));
}

void CameraViewController::endCast()
{
    stopCameraMirror();
    closed_ = true;
    if (mediaDeviceManager_)
        mediaDeviceManager_->stopObserving();
    HomeManger::shared().activeFeature = FeatureCategory::none;
    if (SocketManager::shared().client())
        SocketManager::shared().sendClientSettings(false);
}

void CameraViewController::closeView()
{
    if (closed_)
        return;
    MainQueue::async(this, [this] {
        if (topLevel_)
            topLevel_->close();
    });
    MainQueue::async(this, [] {
        if (environment().showMainWindow)
            environment().showMainWindow();
    });
    endCast();
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kUpdateFeatureButton));
}

void CameraViewController::windowWillClose()
{
    if (closed_)
        return;
    MainQueue::async([] {
        if (environment().showMainWindow)
            environment().showMainWindow();
    });
    endCast();
    LC_LOG_DEBUG("[Category] camera windowWillClose needWaitReady = false");
    HomeManger& home = HomeManger::shared();
    home.needWaitReady = false;
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kUpdateFeatureButton));
}

} // namespace lc
