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

#include <utility>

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
    : CastWindowController(Role{.name = "camera", .logTag = "CameraViewController"}, parent),
      call_(CastCall::Window{
          .context = this,
          .logTag = "CameraViewController",
          .name = "camera",
          .didCreateVideoSource = [this](const std::shared_ptr<VideoSource>& source) { didCreateVideoSource(source); },
          .startTcpCapture = [this] { return startTcpCapture(); },
          .endCapture = [this](std::function<void()> afterStop) { endCapture(std::move(afterStop)); },
      }),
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
    endNow();
}

// Loading and appearing.

void CameraViewController::viewDidLoad()
{
    layoutViews();
    auto add = [this](const QString& name, std::function<void(const Notification&)> handler) {
        observations_.add(name, std::move(handler));
    };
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
    watchWindow(main);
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
    call_.approve();
    LC_LOG_INFO("[CameraViewController] the camera cast starts");
    SocketManager::shared().sendStartCall(QStringLiteral("up"), CastCategory::camera);
}

void CameraViewController::startDeviceWatch()
{
    // A new start replaces the manager of the last one.
    mediaDeviceManager_ = std::make_unique<MediaDeviceManager>();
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
    if (const std::shared_ptr<RTCClient>& client = call_.client())
        client->applyAudioRule();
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
        call_.restartTcpPath();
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
        stills_ << path;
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

bool CameraViewController::alertEndsCast(const AlertSheet& alert) const
{
    // The camera that is not found leaves the cast on the one it had.
    return alert.requestType() != RequestType::cameraNotFound && CastWindowController::alertEndsCast(alert);
}

void CameraViewController::dismissViewController(QDialog* sheet)
{
    CastWindowController::dismissViewController(sheet);
    const auto* still = qobject_cast<ScreenshotSheet*>(sheet);
    if (!still)
        return;
    if (!still->isConfirm() || closed_) {
        stills_.removeAll(still->imagePath());
        CameraStill::discard(still->imagePath());
        return;
    }
    // The board closes the camera cast, then shows the still in its place.
    QWidget* stillView = environment().makeStillView ? environment().makeStillView(still->imagePath()) : nullptr;
    if (!stillView)
        return;
    // The still view shows the still from now on, and removes it when it is done with it.
    stills_.removeAll(still->imagePath());
    endNow();
    HomeManger& home = HomeManger::shared();
    LC_LOG_DEBUG("[CameraViewController] needWaitClose = true");
    home.needWaitClose = true;
    home.startWebRTCTimer();
    // The still view owns the window now; it ends the feature when it closes.
    home.activeFeature = FeatureCategory::camera;
    handOverWindow(stillView);
}

// The end.

void CameraViewController::endCast()
{
    stillObservation_.clear();
    for (const QString& path : std::exchange(stills_, {}))
        CameraStill::discard(path);
    call_.close();
    if (mediaDeviceManager_)
        mediaDeviceManager_->stopObserving();
    if (SocketManager::shared().client())
        SocketManager::shared().sendClientSettings(false);
}

} // namespace lc
