#include "app/media/MediaShareViewController.h"

#include "app/channel/IncomingVocabulary.h"
#include "app/channel/MediaRegistry.h"
#include "app/channel/SocketManager.h"
#include "app/core/BoardValues.h"
#include "app/core/ImageAsset.h"
#include "app/ui/Palette.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QToolBar>

namespace lc {
namespace {

const QColor kBackground(0x38, 0x3c, 0x60);
constexpr int kArrowInset = 22;
constexpr QSize kArrowSize{60, 250};
constexpr QSize kToolbarButtonSize{30, 23};

QPushButton* makeButton(QWidget* parent, const QString& accessibleName)
{
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"
                                         "QPushButton:focus { border: 1px solid #8fb4ff; border-radius: 4px; }"));
    return button;
}

// The arrows lie over the picture: their white chevron sits on a dark plate, which deepens under the
// pointer, so that they read over a bright picture too and are never an empty frame.
QPushButton* makeArrow(QWidget* parent, const QString& accessibleName)
{
    QPushButton* arrow = makeButton(parent, accessibleName);
    arrow->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 8px; background: rgba(0, 0, 0, 64); }"
                                        "QPushButton:hover { background: rgba(0, 0, 0, 112); }"
                                        "QPushButton:focus { border: 1px solid #8fb4ff; }"));
    return arrow;
}

void setImage(QPushButton* button, const char* name, QSize size)
{
    button->setIcon(name ? QIcon(ImageAsset::pixmap(QString::fromLatin1(name), size)) : QIcon());
    button->setIconSize(size);
}

void sendStopMedia()
{
    if (SocketManager::shared().client())
        SocketManager::shared().send(QJsonObject{{QStringLiteral("type"), QStringLiteral("stopMedia")}});
}

} // namespace

void MediaPreview::setImage(const QImage& image)
{
    image_ = image;
    update();
}

void MediaPreview::paintEvent(QPaintEvent*)
{
    if (image_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize fitted = image_.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.drawImage(target, image_);
}

MediaShareEnvironment& MediaShareViewController::environment()
{
    static MediaShareEnvironment environment;
    return environment;
}

MediaShareViewController::MediaShareViewController(const Kind& kind, QWidget* parent)
    : CastWindowController(Role{.name = kind.playType == PlayMediaType::video ? "video" : "image",
                                .logTag = kind.playType == PlayMediaType::video ? "VideoViewController" : "ImageViewController"},
                           parent),
      kind_(kind),
      imageView_(new MediaPreview(this)),
      preButton_(makeArrow(this, QStringLiteral("Previous"))),
      nextButton_(makeArrow(this, QStringLiteral("Next"))),
      screenshotButton_(makeButton(this, QStringLiteral("Screenshot"))),
      fileButton_(makeButton(this, QStringLiteral("Choose files")))
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kBackground);
    setPalette(palette);
    imageView_->setObjectName(QStringLiteral("imageView"));
    preButton_->setObjectName(QStringLiteral("preButton"));
    nextButton_->setObjectName(QStringLiteral("nextButton"));
    screenshotButton_->setObjectName(QStringLiteral("screenshotButton"));
    fileButton_->setObjectName(QStringLiteral("fileButton"));
    connect(preButton_, &QPushButton::clicked, this, [this] { selectPreImageClick(); });
    connect(nextButton_, &QPushButton::clicked, this, [this] { selectNextImageClick(); });
    connect(screenshotButton_, &QPushButton::clicked, this, [this] { screenshotClick(); });
    connect(fileButton_, &QPushButton::clicked, this, [this] { fileButtonClick(); });

    const HomeManger& home = HomeManger::shared();
    setImage(screenshotButton_, home.isSavingScreenshot ? "toolbar_photo_save_press" : "toolbar_photo_save_normal",
             kToolbarButtonSize);
    screenshotButton_->setEnabled(isHostSupportScreenshot && !home.isSavingScreenshot);
    setImage(fileButton_, kind.fileButtonImage, kToolbarButtonSize);

    auto* left = new QShortcut(QKeySequence(Qt::Key_Left), this, [this] { selectPreImageClick(); });
    auto* right = new QShortcut(QKeySequence(Qt::Key_Right), this, [this] { selectNextImageClick(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { closeCastWindow(); });
    for (QShortcut* shortcut : {left, right, escape})
        shortcut->setContext(Qt::WindowShortcut);
}

MediaShareViewController::~MediaShareViewController()
{
    endNow();
}

QStringList& MediaShareViewController::list() const
{
    return HomeManger::shared().*kind_.list;
}

qint64& MediaShareViewController::index() const
{
    return HomeManger::shared().*kind_.index;
}

std::optional<QString> MediaShareViewController::currentPath() const
{
    const QStringList& names = list();
    const qint64 current = index();
    MediaRegistry* registry = environment().registry;
    if (!registry || current < 0 || current >= names.size())
        return std::nullopt;
    return registry->localPath(names.at(current));
}

// Loading and appearing.

void MediaShareViewController::viewDidLoad()
{
    if (environment().ensureServerRunning)
        environment().ensureServerRunning();
    // The cast that ended with the lost session took its files off the server; the same list cast
    // again needs them back.
    if (environment().restoreMedia)
        environment().restoreMedia(list());
    if (const auto path = currentPath())
        showEntry(*path);
    MainQueue::async(this, [this] { updateTitle(); });
    layoutFrame();

    auto add = [this](const char* name, std::function<void(const Notification&)> handler) {
        observations_.add(QString::fromLatin1(name), std::move(handler));
    };
    add(incoming::kMediaShareUpadteImageIndex, [this](const Notification&) { indexUpdate(); });
    add(kind_.selectedNotification, [this](const Notification&) { didSelectFiles(); });
    add(HomeManger::kScreenshotSavedNotification, [this](const Notification&) {
        MainQueue::async(this, [this] { setImage(screenshotButton_, "toolbar_photo_save_normal", kToolbarButtonSize); });
    });
    buildKind();
    LC_LOG_INFO("[MediaShareViewController] the {} window asks to cast {} files",
                kind_.playType == PlayMediaType::video ? "video" : "image", list().size());
    if (!skipsCastRequest())
        permission_.load();
}

void MediaShareViewController::viewDidAppear()
{
    QWidget* top = window();
    if (!top || top == this)
        return;
    watchWindow(top);
    if (const auto path = currentPath())
        top->setWindowTitle(QFileInfo(*path).fileName());
    installToolbar();
    updateArrowButtons();
}

void MediaShareViewController::installToolbar()
{
    auto* main = qobject_cast<QMainWindow*>(topLevel_.data());
    if (!main || main->findChild<QToolBar*>(QStringLiteral("mediaToolbar")))
        return;
    auto* toolbar = new QToolBar(main);
    toolbar->setObjectName(QStringLiteral("mediaToolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    // The white icons sit on the dark title colour, as on the home window's toolbar.
    toolbar->setStyleSheet(QStringLiteral("QToolBar { background: %1; border: none; spacing: 6px; padding: 4px 8px; }")
                               .arg(Palette::titleBarBackground().name()));
    fileButton_->setFixedSize(kToolbarButtonSize + QSize(8, 8));
    screenshotButton_->setFixedSize(kToolbarButtonSize + QSize(8, 8));
    toolbar->addWidget(fileButton_);
    auto* flexible = new QWidget(toolbar);
    flexible->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(flexible);
    toolbar->addWidget(screenshotButton_);
    main->addToolBar(Qt::TopToolBarArea, toolbar);
    // Reading order: the toolbar, then the arrows, then what a kind adds.
    setTabOrder(fileButton_, screenshotButton_);
    setTabOrder(screenshotButton_, preButton_);
    setTabOrder(preButton_, nextButton_);
}

void MediaShareViewController::layoutFrame()
{
    imageView_->setGeometry(rect());
    const int top = (height() - kArrowSize.height()) / 2;
    preButton_->setGeometry(kArrowInset, top, kArrowSize.width(), kArrowSize.height());
    nextButton_->setGeometry(width() - kArrowInset - kArrowSize.width(), top, kArrowSize.width(), kArrowSize.height());
}

void MediaShareViewController::resizeEvent(QResizeEvent* event)
{
    ViewController::resizeEvent(event);
    layoutFrame();
}

void MediaShareViewController::updateArrowButtons()
{
    const qint64 current = index();
    const bool hasPrevious = current > 0;
    const bool hasNext = current < list().size() - 1;
    setImage(preButton_, hasPrevious ? "side_l" : nullptr, kArrowSize);
    setImage(nextButton_, hasNext ? "side_r" : nullptr, kArrowSize);
    // An arrow with nowhere to go is not there at all: no empty frame on hover or focus, no stop for Tab.
    preButton_->setVisible(hasPrevious);
    nextButton_->setVisible(hasNext);
}

void MediaShareViewController::updateTitle()
{
    const auto path = currentPath();
    if (!topLevel_ && window() != this)
        topLevel_ = window();
    if (!path || !topLevel_)
        return;
    const QString title = QStringLiteral("%1 (%2 / %3)").arg(QFileInfo(*path).fileName()).arg(index() + 1).arg(list().size());
    topLevel_->setWindowTitle(title);
    LC_LOG_INFO("[MediaShareViewController] title {}", title.toStdString());
}

void MediaShareViewController::showEntry(const QString& path)
{
    imageView_->setImage(previewOf(path));
}

void MediaShareViewController::showCurrent()
{
    if (const auto path = currentPath()) {
        MainQueue::async(this, [this, path = *path] {
            showEntry(path);
            updateTitle();
        });
    }
}

// Navigation and new files.

void MediaShareViewController::selectPreImageClick()
{
    step(-1);
}

void MediaShareViewController::selectNextImageClick()
{
    step(1);
}

void MediaShareViewController::step(int delta)
{
    if (closed_)
        return;
    const qint64 count = list().size();
    const qint64 current = index();
    if ((delta < 0 && current <= 0) || (delta > 0 && current >= count - 1))
        return;
    HomeManger& home = HomeManger::shared();
    if (kind_.resetsVideoTime)
        home.videoTimeMs = 0;
    // An index from the board outside the list comes back to its nearest end.
    const qint64 next = std::clamp<qint64>(current + delta, 0, count - 1);
    index() = next;
    home.*kind_.lastIndex = next;
    MainQueue::async(this, [this] { updateTitle(); });
    updateArrowButtons();
    if (const auto path = currentPath()) {
        if (topLevel_)
            topLevel_->setWindowTitle(QFileInfo(*path).fileName());
        showEntry(*path);
    }
    SocketManager::shared().sendPlayMediaIndex(kind_.playType);
}

void MediaShareViewController::indexUpdate()
{
    MainQueue::async(this, [this] { updateArrowButtons(); });
    showCurrent();
}

void MediaShareViewController::didSelectFiles()
{
    showCurrent();
    MainQueue::async(this, [this] { updateArrowButtons(); });
    if (kind_.resetsVideoTime)
        HomeManger::shared().videoTimeMs = 0;
    sendStopMedia();
    SocketManager::shared().sendPlayMediaList(kind_.playType);
}

void MediaShareViewController::fileButtonClick()
{
    MainQueue::async(this, [this] {
        const auto& open = kind_.playType == PlayMediaType::image ? environment().openImagePanel : environment().openVideoPanel;
        if (open)
            open();
    });
}

void MediaShareViewController::screenshotClick()
{
    if (!HomeManger::shared().beginScreenshot())
        return;
    setImage(screenshotButton_, "toolbar_photo_save_press", kToolbarButtonSize);
    SocketManager::shared().send(QJsonObject{{QStringLiteral("type"), QStringLiteral("screenshot")},
                                             {QStringLiteral("callbackId"), screenshotCallbackId.load()}});
}

void MediaShareViewController::updateScreenshotButton(bool isPlaying)
{
    MainQueue::async(this, [this, isPlaying] {
        setImage(screenshotButton_, isPlaying ? "toolbar_film_screenshot_disable" : "toolbar_film_screenshot_normal",
                 kToolbarButtonSize);
        screenshotButton_->setEnabled(!isPlaying);
    });
}

// The board's messages.

void MediaShareViewController::handle(const QVariantMap& message)
{
    if (message.value(QStringLiteral("type")).toString() == QLatin1String("mediaPlaybackError"))
        contentFailed();
}

void MediaShareViewController::contentFailed()
{
    LC_LOG_ERROR("[MediaSharing] media playback error type: mediaPlaybackError)");
    permission_.contentFailed();
    sendStopMedia();
}

// The cast request.

void MediaShareViewController::sendCastRequest()
{
    const QImage preview = requestPreview();
    MediaRegistry* registry = environment().registry;
    const QString url = preview.isNull() || !registry ? QString() : registry->addScreenshot(preview);
    SocketManager::shared().sendCastRequest(url, kind_.category);
}

void MediaShareViewController::startCast()
{
    if (closed_)
        return;
    LC_LOG_INFO("[MediaShareViewController] approved: the board gets {} files", list().size());
    SocketManager::shared().sendPlayMediaList(kind_.playType);
}

// The end.

void MediaShareViewController::endCast()
{
    sendStopMedia();
    // What the board could fetch ends with the cast.
    if (environment().removeAllMedia)
        environment().removeAllMedia();
}

} // namespace lc
