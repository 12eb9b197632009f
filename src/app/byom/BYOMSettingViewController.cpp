#include "app/byom/BYOMSettingViewController.h"

#include "app/byom/BYOMManager.h"
#include "app/byom/VexaCamera.h"
#include "app/channel/SocketManager.h"
#include "app/core/BoardValues.h"
#include "app/core/HomeManger.h"
#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/sessionkit/SessionPage.h"
#include "app/ui/PageScroller.h"
#include "app/ui/Palette.h"
#include "app/ui/TextMeasure.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <QHideEvent>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolBar>
#include <QShowEvent>
#include <QVBoxLayout>

namespace lc {
namespace {

constexpr int kSideMargin = 30;
constexpr int kTextTop = 79;
constexpr int kBottomMargin = 30;

QString localized(const char* key)
{
    return Localization::localized(QString::fromLatin1(key));
}

QPushButton* makeToggle(const char* name, const QString& offImage, const QString& onImage, const QString& tip, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setCheckable(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    QIcon icon;
    icon.addPixmap(ImageAsset::pixmap(offImage, QSize(48, 48)), QIcon::Normal, QIcon::Off);
    icon.addPixmap(ImageAsset::pixmap(onImage, QSize(48, 48)), QIcon::Normal, QIcon::On);
    button->setIcon(icon);
    button->setIconSize(QSize(48, 48));
    button->setStyleSheet(QStringLiteral("QPushButton { background: #4b507a; border: none; border-radius: 4px; }"
                                         "QPushButton:hover { background: #5a5f8c; }"
                                         "QPushButton:focus { border: 2px solid #25ffff; }"));
    return button;
}

} // namespace

BYOMSettingViewController::Environment& BYOMSettingViewController::environment()
{
    static Environment environment{
        .dressWindow = {},
        .makeHomePage = {},
    };
    return environment;
}

BYOMSettingViewController::BYOMSettingViewController(QWidget* parent)
    : ViewController(parent), view_(new QWidget), byomContentText_(new QLabel(view_)),
      micButton_(makeToggle("micButton", QStringLiteral("connect_icon_device_microphone_off"),
                            QStringLiteral("connect_icon_device_microphone_on"), localized("BYOMMicrophoneButtonTitle"), view_)),
      cameraButton_(makeToggle("cameraButton", QStringLiteral("connect_icon_device_camera_off"),
                               QStringLiteral("connect_icon_device_camera_on"), localized("BYOMCameraButtonTitle"), view_)),
      previewBG_(new QWidget(view_)), previewImage_(new QLabel(previewBG_)), previewText_(new QLabel(previewBG_)),
      preview_(new QWidget(view_)), byomBackButton_(new QPushButton(this))
{
    setObjectName(QStringLiteral("BYOMSettingViewController"));
    view_->setObjectName(QStringLiteral("byomView"));
    view_->setAutoFillBackground(true);
    QPalette colors = view_->palette();
    colors.setColor(QPalette::Window, colorWithHex(u"383c60"));
    view_->setPalette(colors);

    byomContentText_->setObjectName(QStringLiteral("byomContentText"));
    byomContentText_->setText(localized("BYOMViewDescription"));
    byomContentText_->setWordWrap(true);
    byomContentText_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    byomContentText_->setFont(sheetTextFont());
    byomContentText_->setStyleSheet(QStringLiteral("color: white; background: #383c60;"));

    previewBG_->setObjectName(QStringLiteral("previewBG"));
    previewBG_->setStyleSheet(QStringLiteral("#previewBG { background: #272a43; }"));
    previewImage_->setPixmap(ImageAsset::pixmap(QStringLiteral("connect_icon_device_preview_off"), QSize(40, 40)));
    previewText_->setText(localized("BYOMPreviewTitle"));
    previewText_->setAlignment(Qt::AlignCenter);
    previewText_->setFont(sheetTextFont());
    previewText_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colorWithHex(u"ffffff", 0.85).name(QColor::HexArgb)));
    preview_->setObjectName(QStringLiteral("preview"));
    preview_->setAttribute(Qt::WA_TranslucentBackground);

    pageHeight_ = layoutView();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makePageScroller(view_, pageHeight_, this));

    byomBackButton_->setObjectName(QStringLiteral("PermissionBackButton"));
    byomBackButton_->setFixedSize(34, 34);
    byomBackButton_->setIcon(QIcon(ImageAsset::pixmap(QStringLiteral("toolbar_back"), QSize(34, 34))));
    byomBackButton_->setIconSize(QSize(30, 30));
    byomBackButton_->setFlat(true);
    byomBackButton_->setFocusPolicy(Qt::StrongFocus);
    byomBackButton_->setToolTip(localized("Back"));
    byomBackButton_->setAccessibleName(localized("Back"));
    byomBackButton_->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 6px; }"
                                                 "QPushButton:hover { background: rgba(255,255,255,0.12); }"
                                                 "QPushButton:focus { border: 2px solid #25ffff; }"));
    byomBackButton_->hide();
    QWidget::setTabOrder(micButton_, cameraButton_);

    connect(cameraButton_, &QPushButton::clicked, this, [this] { didCameraClick(); });
    connect(micButton_, &QPushButton::clicked, this, [this] { didMicClick(); });
    connect(byomBackButton_, &QPushButton::clicked, this, [this] { didBackClick(); });
}

BYOMSettingViewController::~BYOMSettingViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

int BYOMSettingViewController::layoutView()
{
    const int textWidth = kWidth - 2 * kSideMargin;
    const int h = measureTextHeight(byomContentText_->text(), textWidth);
    byomContentText_->setGeometry(kSideMargin, kTextTop, textWidth, h);
    const int buttonsTop = kTextTop + h + 16;
    micButton_->setGeometry(kSideMargin, buttonsTop, kToggleSize.width(), kToggleSize.height());
    cameraButton_->setGeometry(kWidth - kSideMargin - kToggleSize.width(), buttonsTop, kToggleSize.width(), kToggleSize.height());
    const int previewTop = buttonsTop + kToggleSize.height() + 20;
    const QRect previewFrame(kSideMargin, previewTop, kPreviewSize.width(), kPreviewSize.height());
    previewBG_->setGeometry(previewFrame);
    previewImage_->setGeometry((kPreviewSize.width() - 40) / 2, 70, 40, 40);
    previewText_->setGeometry(42, 70 + 40 + 12, kPreviewSize.width() - 84, 20);
    preview_->setGeometry(previewFrame);
    return previewTop + kPreviewSize.height() + kBottomMargin;
}

void BYOMSettingViewController::showEvent(QShowEvent* event)
{
    ViewController::showEvent(event);
    if (appeared_ || event->spontaneous())
        return;
    appeared_ = true;
    if (environment().dressWindow)
        toolbar_ = environment().dressWindow(this, byomBackButton_, pageHeight_);
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.removeObserver(this);
    VexaCamera::shared().start();
    updateButtonStates();
    BYOMManager& byom = BYOMManager::shared();
    if (byom.cameraManager.isRunning())
        byom.cameraManager.showPreview(preview_);
    center.addObserver(this, QStringLiteral("ReceiveSocketMessage"), [this](const Notification& n) { handle(n.userInfo); },
                       Delivery::MainQueue);
    center.addObserver(this, QStringLiteral("updateBYOM"), [this](const Notification&) { updateBYOM(); }, Delivery::MainQueue);
    SessionPage::observeSessionLoss(this);
    micButton_->setFocus();
    LC_LOG_INFO("[BYOMSettingViewController] the board's camera and microphone window is shown");
}

void BYOMSettingViewController::hideEvent(QHideEvent* event)
{
    ViewController::hideEvent(event);
    if (event->spontaneous() || !appeared_)
        return;
    appeared_ = false;
    NotificationCenter::defaultCenter().removeObserver(this);
    BYOMManager::shared().cameraManager.hidePreview();
}

void BYOMSettingViewController::dismissViewController(QDialog* sheet)
{
    ViewController::dismissViewController(sheet);
    SessionPage::sheetDidCloseOnPage(this, sheet);
}

void BYOMSettingViewController::updateButtonStates()
{
    MainQueue::async(this, [this] {
        const BYOMManager& byom = BYOMManager::shared();
        cameraButton_->setChecked(byom.cameraManager.isRunning());
        micButton_->setChecked(byom.audioManager.isRunning());
        LC_LOG_DEBUG("[BYOM] Button states updated - Camera: {}, Audio: {}", byom.cameraManager.isRunning() ? 1 : 0,
                     byom.audioManager.isRunning() ? 1 : 0);
    });
}

void BYOMSettingViewController::startReadiness(Medium medium)
{
    *medium.ready = false;
    medium.timer->start(kReadinessPeriod, false, [this, medium] {
        LC_LOG_DEBUG("[BYOMSetting] {} = true", medium.readyLog);
        *medium.ready = true;
    });
}

void BYOMSettingViewController::didCameraClick()
{
    click(true);
}

void BYOMSettingViewController::didMicClick()
{
    click(false);
}

void BYOMSettingViewController::click(bool camera)
{
    LC_LOG_INFO("[BYOM] {} button clicked", camera ? "Camera" : "Mic");
    const Medium medium = camera ? Medium{&isCameraReady_, &cameraTimeoutTimer_, "isCameraReady"}
                                 : Medium{&isMicReady_, &micTimeoutTimer_, "isMicReady"};
    if (!*medium.ready) {
        updateButtonStates();
        return;
    }
    startReadiness(medium);
    BYOMManager& byom = BYOMManager::shared();
    HomeManger& home = HomeManger::shared();
    if (camera && byom.cameraManager.isRunning()) {
        byom.stopCamera();
        home.lastBYOMCameraEnable = false;
        LC_LOG_INFO("[BYOM] Camera stopped");
    } else if (!camera && byom.audioManager.isRunning()) {
        byom.stopAudio();
        home.lastBYOMMicEnable = false;
        LC_LOG_INFO("[BYOM] Audio stopped");
    } else {
        SocketManager::shared().sendBYOMRefresh(camera ? QStringLiteral("camera") : QStringLiteral("audio"));
    }
    updateButtonStates();
}

void BYOMSettingViewController::handle(const QVariantMap& message)
{
    if (message.isEmpty() || message.value(QStringLiteral("type")).typeId() != QMetaType::QString
        || message.value(QStringLiteral("type")).toString() != QLatin1String("byom"))
        return;
    const QString action = message.value(QStringLiteral("action")).toString();
    const QVariant mediaType = message.value(QStringLiteral("mediaType"));
    if (mediaType.typeId() != QMetaType::QString)
        return;
    const QString media = mediaType.toString();
    if (action == QLatin1String("refresh")) {
        const QVariant available = message.value(QStringLiteral("isAvailable"));
        if (available.typeId() != QMetaType::Bool)
            return;
        if (!available.toBool()) {
            // The medium stays off and its button locked until the readiness period ends; the alert says why,
            // on this window, once the alerts it closes have gone.
            NotificationCenter::defaultCenter().post(QStringLiteral("closeAllAlertview"));
            MainQueue::async(this, [this, camera = media == QLatin1String("camera")] {
                const QString description = localized(camera ? "BYOMCameraUnavailableDescription" : "BYOMMicUnavailableDescription");
                LC_LOG_INFO("[BYOM] the board has no {} to give", camera ? "camera" : "microphone");
                MainQueue::async(this, [description] {
                    if (BYOMManager::environment().showAlert)
                        BYOMManager::environment().showAlert(description);
                });
            });
            return;
        }
        if (media == QLatin1String("camera")) {
            MainQueue::async(this, [this] {
                BYOMManager& byom = BYOMManager::shared();
                byom.startCamera();
                byom.cameraManager.showPreview(preview_);
                HomeManger::shared().lastBYOMCameraEnable = true;
                LC_LOG_INFO("[BYOM] Camera preview setup completed");
            });
        } else if (media == QLatin1String("audio")) {
            BYOMManager::shared().startAudio();
            HomeManger::shared().lastBYOMMicEnable = true;
            LC_LOG_INFO("[BYOM] Audio started");
        }
        updateButtonStates();
    } else if (action == QLatin1String("ready")) {
        if (media == QLatin1String("camera")) {
            cameraTimeoutTimer_.stop();
            isCameraReady_ = true;
        } else if (media == QLatin1String("audio")) {
            micTimeoutTimer_.stop();
            isMicReady_ = true;
        }
    }
}

void BYOMSettingViewController::updateBYOM()
{
    if (isHostBYOMEnabled) {
        updateButtonStates();
        return;
    }
    MainQueue::async(this, [this] {
        if (!BYOMManager::shared().isRunning())
            HomeManger::showToast(localized("BYOMHostDisabledDescription"));
        if (environment().makeHomePage)
            switchWindowContent(environment().makeHomePage());
    });
}

void BYOMSettingViewController::didBackClick()
{
    if (!BYOMManager::shared().isRunning())
        SocketManager::shared().send(QJsonObject{{QStringLiteral("type"), QStringLiteral("byom")}, {QStringLiteral("action"), QStringLiteral("stop")}});
    if (environment().makeHomePage)
        switchWindowContent(environment().makeHomePage());
}

} // namespace lc
