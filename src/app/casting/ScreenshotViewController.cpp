#include "app/casting/ScreenshotViewController.h"

#include "app/capture/CameraStill.h"
#include "app/casting/CameraViewController.h"
#include "app/castkit/ImageButton.h"
#include "app/channel/MessageVocabulary.h"
#include "app/channel/SocketManager.h"
#include "app/core/BoardValues.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/ui/DefaultTitleBar.h"
#include "app/ui/Palette.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QShortcut>
#include <QToolBar>

namespace lc {

namespace {

constexpr QSize kBackSize{34, 34};
constexpr QSize kSaveSize{30, 23};
constexpr QMargins kImageMargins{71, 41, 71, 38};

// The board-screenshot button shows whether a screenshot is being saved.
QString saveImage()
{
    return HomeManger::shared().isSavingScreenshot ? QStringLiteral("toolbar_photo_save_press")
                                                   : QStringLiteral("toolbar_photo_save_normal");
}

void sendStopMedia()
{
    if (SocketManager::shared().client())
        SocketManager::shared().send(QJsonObject{{QStringLiteral("type"), QStringLiteral("stopMedia")}});
}

} // namespace

ScreenshotViewController::Environment& ScreenshotViewController::environment()
{
    static Environment env;
    return env;
}

ScreenshotViewController::ScreenshotViewController(QString imagePath, QWidget* parent)
    : CastWindowController(Role{.name = "still", .logTag = "ScreenshotViewController"}, parent),
      imagePath_(std::move(imagePath)),
      imageView_(new QLabel(this)),
      backButton_(makeNamedImageButton(this, QStringLiteral("toolbar_back"), QStringLiteral("Back to the camera"), kBackSize)),
      screenshotButton_(makeNamedImageButton(this, saveImage(), QStringLiteral("Screenshot of the board"), kSaveSize))
{
    setObjectName(QStringLiteral("ScreenshotViewController"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    imageView_->setObjectName(QStringLiteral("imageView"));
    imageView_->setAlignment(Qt::AlignCenter);
    imageView_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    backButton_->setObjectName(QStringLiteral("backButton"));
    screenshotButton_->setObjectName(QStringLiteral("screenshotButton"));
    screenshotButton_->setEnabled(isHostSupportScreenshot);
    connect(backButton_, &QPushButton::clicked, this, [this] { didBackClick(); });
    connect(screenshotButton_, &QPushButton::clicked, this, [this] { screenshotClick(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { closeCastWindow(); });
    escape->setContext(Qt::WindowShortcut);
}

ScreenshotViewController::~ScreenshotViewController()
{
    endNow();
}

void ScreenshotViewController::viewDidLoad()
{
    const Environment& env = environment();
    if (env.ensureServerRunning)
        env.ensureServerRunning();
    const QPixmap picture(imagePath_);
    if (!picture.isNull())
        imageView_->setPixmap(picture.scaled(rect().marginsRemoved(kImageMargins).size(), Qt::KeepAspectRatio,
                                             Qt::SmoothTransformation));
    HomeManger& home = HomeManger::shared();
    home.imageListArray = QStringList{env.addMedia ? env.addMedia(imagePath_, QStringLiteral("image")) : QString()};
    home.imageListIndex = 0;
    auto add = [this](const QString& name, std::function<void(const Notification&)> handler) {
        observations_.add(name, std::move(handler));
    };
    add(QString::fromLatin1(HomeManger::kScreenshotSavedNotification), [this](const Notification&) {
        MainQueue::async(this, [this] { setImageButtonPicture(screenshotButton_, QStringLiteral("toolbar_photo_save_normal")); });
    });
    add(QString::fromLatin1(HomeManger::kWebRTCCloseTimeoutNotification), [this](const Notification&) {
        LC_LOG_DEBUG("[ScreenshotViewController] screen get close needWaitClose = false");
        previousCastClosed();
    });
    if (!home.needWaitClose)
        sendImageList();
}

void ScreenshotViewController::viewDidAppear()
{
    auto* main = qobject_cast<QMainWindow*>(window());
    if (!main || main == static_cast<QWidget*>(this))
        return;
    watchWindow(main);
    // The camera window's toolbar goes with its controller; this view brings its own.
    for (QToolBar* old : main->findChildren<QToolBar*>())
        if (old->objectName() != QLatin1String("stillToolbar"))
            old->deleteLater();
    if (!main->findChild<QToolBar*>(QStringLiteral("stillToolbar"))) {
        auto* toolbar = new QToolBar(main);
        toolbar->setObjectName(QStringLiteral("stillToolbar"));
        toolbar->setMovable(false);
        toolbar->setFloatable(false);
        toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
        toolbar->setStyleSheet(QStringLiteral("QToolBar { background: %1; border: none; spacing: 6px; padding: 4px 8px; }")
                                   .arg(Palette::titleBarBackground().name()));
        toolbar->addWidget(backButton_);
        auto* space = new QWidget(toolbar);
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        toolbar->addWidget(space);
        toolbar->addWidget(screenshotButton_);
        main->addToolBar(Qt::TopToolBarArea, toolbar);
        setTabOrder(backButton_, screenshotButton_);
    }
    // Once the toolbar is on screen: a hidden button cannot take the keyboard.
    MainQueue::async(this, [this] { backButton_->setFocus(Qt::ActiveWindowFocusReason); });
}

void ScreenshotViewController::resizeEvent(QResizeEvent* event)
{
    ViewController::resizeEvent(event);
    imageView_->setGeometry(rect().marginsRemoved(kImageMargins));
    const QPixmap picture(imagePath_);
    if (!picture.isNull())
        imageView_->setPixmap(picture.scaled(imageView_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void ScreenshotViewController::handle(const QVariantMap& message)
{
    if (message.value(QStringLiteral("type")).toString() == QLatin1String("webrtc")
        && message.value(QStringLiteral("cmd")).toString() == QLatin1String("close")) {
        LC_LOG_DEBUG("[ScreenshotViewController] screen get close needWaitWebRTCClose = false");
        previousCastClosed();
    }
}

void ScreenshotViewController::previousCastClosed()
{
    HomeManger& home = HomeManger::shared();
    home.timeoutTimer.reset();
    home.needWaitClose = false;
    sendImageList();
}

void ScreenshotViewController::sendImageList()
{
    if (closed_ || !SocketManager::shared().client())
        return;
    LC_LOG_INFO("[ScreenshotViewController] the board shows the still");
    SocketManager::shared().sendPlayMediaList(PlayMediaType::image);
}

void ScreenshotViewController::screenshotClick()
{
    if (!HomeManger::shared().beginScreenshot())
        return;
    setImageButtonPicture(screenshotButton_, QStringLiteral("toolbar_photo_save_press"));
    SocketManager::shared().send(QJsonObject{{QStringLiteral("type"), QStringLiteral("screenshot")},
                                             {QStringLiteral("callbackId"), screenshotCallbackId.load()}});
}

void ScreenshotViewController::didBackClick()
{
    if (closed_)
        return;
    // The board's picture ends here, once; the live camera follows without a new request.
    sendStopMedia();
    CameraStill::discard(imagePath_);
    auto* camera = new CameraViewController;
    camera->isFromScreenshot = true;
    handOverWindow(camera);
}

void ScreenshotViewController::endCast()
{
    sendStopMedia();
    CameraStill::discard(imagePath_);
}

} // namespace lc
