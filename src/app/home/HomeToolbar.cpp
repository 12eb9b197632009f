// The home page's toolbar: the favourite, the board's camera and microphone, the device switcher, the
// shared files and main control; how each follows the session, and what a click on it does.

#include "app/home/HomeViewController.h"

#include "app/core/HomeManger.h"
#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/core/PairCode.h"
#include "app/home/FeatureWindows.h"
#include "app/ui/BusyIndicator.h"
#include "app/ui/PageParts.h"
#include "app/ui/Palette.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QComboBox>
#include <QPushButton>
#include <QToolBar>

#include <algorithm>

namespace lc {

namespace {

QString latin1(const char* text)
{
    return QString::fromLatin1(text);
}

} // namespace

QPushButton* HomeViewController::makeToolbarButton(const char* name)
{
    // The picture follows the session's state; each update sets it.
    QPushButton* button = makeIconButton(QString(), QSize(kToolbarButtonSize, kToolbarButtonSize),
                                         QSize(kToolbarButtonSize, kToolbarButtonSize));
    button->setObjectName(latin1(name));
    button->setCheckable(true);
    return button;
}

void HomeViewController::buildToolbar()
{
    toolbar_ = new QToolBar;
    toolbar_->setObjectName(QStringLiteral("homeToolBar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
    toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar_->setStyleSheet(QStringLiteral("QToolBar { background: %1; border: none; spacing: 6px; padding: 4px 8px; }")
                                .arg(Palette::titleBarBackground().name()));

    favoriteButton_ = makeToolbarButton(kFavoriteButton);
    byomButton_ = makeToolbarButton(kByomButton);
    mainControlButton_ = makeToolbarButton(kMainControlButton);
    shareMediaButton_ = makeToolbarButton(kShareMediaButton);
    shareMediaButton_->setCheckable(false);
    shareMediaButton_->setIcon(QIcon(ImageAsset::pixmap(QStringLiteral("download_normal"), QSize(kToolbarButtonSize, kToolbarButtonSize))));
    QObject::connect(favoriteButton_, &QPushButton::clicked, this, [this] { didFavoriteClick(); });
    QObject::connect(byomButton_, &QPushButton::clicked, this, [this] { didBYOMClick(); });
    QObject::connect(mainControlButton_, &QPushButton::clicked, this, [this] { didMainControlClick(); });
    QObject::connect(shareMediaButton_, &QPushButton::clicked, this, [this] { didShareMediaClick(); });
    // Icon-only buttons say what they do when the pointer rests on them, in the tutorial's words.
    favoriteButton_->setToolTip(Localization::localized(QStringLiteral("TutorialFavoriteDescription")));
    byomButton_->setToolTip(Localization::localized(QStringLiteral("TutorialBYOMDescription")));
    shareMediaButton_->setToolTip(Localization::localized(QStringLiteral("TutorialShareMediaDescription")));
    mainControlButton_->setToolTip(Localization::localized(QStringLiteral("TutorialHostDescription")));
    // The switcher in the kit's colours: its list and its focus ring, and where its arrow goes (the switcher
    // draws the arrow itself, see DropDown).
    homePopupButton_->setStyleSheet(QStringLiteral("QComboBox { color: white; background: %1; border: 1px solid %2; "
                                                   "border-radius: 4px; padding: 0 6px; }"
                                                   "QComboBox:hover { border-color: white; }"
                                                   "QComboBox:focus { border: 2px solid %3; }"
                                                   "QComboBox::drop-down { border: none; width: 20px; }"
                                                   "QComboBox::down-arrow { width: %5px; height: %6px; }"
                                                   "QComboBox QAbstractItemView { color: white; background: %1; "
                                                   "selection-background-color: %4; border: 1px solid %2; }")
                                        .arg(Palette::panelBackground().name(), Palette::strokeFaint().name(QColor::HexArgb),
                                             Palette::accentCyan().name(), Palette::titleBarBackground().name())
                                        .arg(kHomePopupArrowSize.width())
                                        .arg(kHomePopupArrowSize.height()));

    auto spacer = [](bool flexible) {
        auto* space = new QWidget;
        if (flexible)
            space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        else
            space->setFixedWidth(8);
        return space;
    };
    // The default items: favourite, BYOM, flexible space, the device switcher, space, shared files, main control.
    toolbar_->addWidget(favoriteButton_);
    toolbar_->addWidget(byomButton_);
    toolbar_->addWidget(spacer(true));
    toolbar_->addWidget(homePopupButton_);
    toolbar_->addWidget(spacer(false));
    toolbar_->addWidget(shareMediaButton_);
    toolbar_->addWidget(mainControlButton_);
    // What the board offers decides which buttons the toolbar shows from the start.
    setToolbarItemVisible(favoriteButton_, !HomeManger::shared().hostUID.isEmpty());
    setToolbarItemVisible(byomButton_, isHostSupportByom);
    setToolbarItemVisible(shareMediaButton_, isHostSupportShareMedia);

    // The current board belongs in the switcher even when no reply named it yet.
    HomeManger& home = HomeManger::shared();
    const bool listed = std::any_of(home.discoveryListArray.cbegin(), home.discoveryListArray.cend(),
                                    [&](const Service& entry) { return entry.ip == home.hostIP; });
    if (!home.hostName.isEmpty() && !listed)
        home.discoveryListArray.append(Service{home.hostName, home.hostIP, std::nullopt});
    MainQueue::async(this, [this] { updateHomePopupButton(); });
}

void HomeViewController::removeToolbar()
{
    if (!toolbar_)
        return;
    // The switcher belongs to the page; only the toolbar around it goes.
    homePopupButton_->setParent(this);
    homePopupButton_->hide();
    // The page leaves when the window hides or closes, and Qt then walks a copy of the window's children,
    // the toolbar among them: it must outlive that walk, so it leaves the window's sight now and goes later.
    QToolBar* toolbar = toolbar_;
    toolbar_ = nullptr;
    toolbar->hide();
    toolbar->deleteLater();
}

void HomeViewController::setToolbarItemVisible(QWidget* item, bool visible)
{
    if (!toolbar_ || !item)
        return;
    for (QAction* action : toolbar_->actions())
        if (toolbar_->widgetForAction(action) == item)
            action->setVisible(visible);
}

void HomeViewController::updateBYOMButton()
{
    if (!byomButton_)
        return;
    const HomeManger& home = HomeManger::shared();
    const Environment& env = environment();
    const bool running = (env.isBYOMCameraRunning && env.isBYOMCameraRunning()) ||
                         (env.isBYOMAudioRunning && env.isBYOMAudioRunning());
    MainQueue::async(this, [this, running, dnd = home.isDoNotDisturbEnable && !home.isHost] {
        if (!byomButton_)
            return;
        // Each change is logged: a click on the item does something only once it is shown and enabled.
        const auto settle = [this](const QString& state) {
            if (state != byomItemState_)
                LC_LOG_INFO("[HomeViewController] the BYOM item is {}", state);
            byomItemState_ = state;
        };
        if (!isHostSupportByom) {
            setToolbarItemVisible(byomButton_, false);
            settle(QStringLiteral("hidden"));
            return;
        }
        setToolbarItemVisible(byomButton_, true);
        if ((!isHostBYOMEnabled || dnd) && !running) {
            byomButton_->setEnabled(false);
            settle(QStringLiteral("disabled"));
            return;
        }
        byomButton_->setIcon(QIcon(ImageAsset::pixmap(
            running ? QStringLiteral("connect_icon_device_active_normal") : QStringLiteral("connect_icon_device_inactive_normal"),
            QSize(kToolbarButtonSize, kToolbarButtonSize))));
        byomButton_->setChecked(running);
        // A request sent says so until the board answers.
        const bool pending = byomRequestPending_ && !running;
        setBusy(byomButton_, pending);
        byomButton_->setEnabled(!pending);
        byomButton_->setToolTip(Localization::localized(pending ? QStringLiteral("BYOMRequestPendingDescription")
                                                                : QStringLiteral("TutorialBYOMDescription")));
        settle(pending ? QStringLiteral("waiting for the board") : running ? QStringLiteral("running") : QStringLiteral("enabled"));
    });
}

void HomeViewController::updateMainControlButton()
{
    if (!mainControlButton_)
        return;
    const bool host = HomeManger::shared().isHost;
    mainControlButton_->setIcon(QIcon(ImageAsset::pixmap(host ? QStringLiteral("toolbar_admin") : QStringLiteral("toolbar_no_admin"),
                                                         QSize(kToolbarButtonSize, kToolbarButtonSize))));
    mainControlButton_->setChecked(host);
}

void HomeViewController::updateFavoriteButton()
{
    if (!favoriteButton_)
        return;
    HomeManger& home = HomeManger::shared();
    const bool favorite = home.isFavorite(home.hostUID);
    favoriteButton_->setIcon(QIcon(ImageAsset::pixmap(favorite ? QStringLiteral("home_page_icon_favorit_check_normal")
                                                               : QStringLiteral("home_page_icon_favorit_cancel_normal"),
                                                      QSize(kToolbarButtonSize, kToolbarButtonSize))));
    favoriteButton_->setChecked(favorite);
    setToolbarItemVisible(favoriteButton_, !home.hostUID.isEmpty());
}

void HomeViewController::updateShareMediaButton()
{
    setToolbarItemVisible(shareMediaButton_, isHostSupportShareMedia);
}

void HomeViewController::updateHomePopupButton()
{
    HomeManger& home = HomeManger::shared();
    homePopupButton_->clear();
    sortServicesByFavorite(home.discoveryListArray);
    const bool anyFavorite = std::any_of(home.discoveryListArray.cbegin(), home.discoveryListArray.cend(),
                                         [&](const Service& entry) { return entry.uid && home.isFavorite(*entry.uid); });
    const QSize iconSize(16, 16);
    for (const Service& entry : home.discoveryListArray) {
        const QString title = entry.name.value_or(QString());
        if (!anyFavorite) {
            homePopupButton_->addItem(title);
            continue;
        }
        const bool favorite = entry.uid && home.isFavorite(*entry.uid);
        homePopupButton_->addItem(QIcon(ImageAsset::pixmap(favorite ? QStringLiteral("connect_page_icon_favorit")
                                                                    : QStringLiteral("connect_page_device_list_icon_favorite_transparent"),
                                                           iconSize)),
                                  title);
    }
    const QString title = currentBoardTitle();
    int index = homePopupButton_->findText(title);
    if (index < 0) {
        homePopupButton_->addItem(title);
        index = homePopupButton_->count() - 1;
    }
    homePopupButton_->setCurrentIndex(index);
    homePopupButton_->setToolTip(title);
}

// Toolbar actions

void HomeViewController::didFavoriteClick()
{
    HomeManger::shared().toggleFavorite();
    MainQueue::async(this, [this] { updateFavoriteButton(); });
    MainQueue::async(this, [this] { updateHomePopupButton(); });
}

void HomeViewController::didMainControlClick()
{
    const bool isHost = HomeManger::shared().isHost;
    openMainWindowPage(fromFeatureWindows([isHost](FeatureWindows& windows) { return windows.makeMainControlPage(isHost); }));
    updateMainControlButton();
}

void HomeViewController::didShareMediaClick()
{
    openMainWindowPage(fromFeatureWindows([](FeatureWindows& windows) { return windows.makeShareMediaPage(); }));
}

void HomeViewController::didBYOMClick()
{
    const Environment& env = environment();
    const bool running = (env.isBYOMCameraRunning && env.isBYOMCameraRunning()) ||
                         (env.isBYOMAudioRunning && env.isBYOMAudioRunning());
    if (running) {
        openMainWindowPage(fromFeatureWindows([](FeatureWindows& windows) { return windows.makeBYOMPage(); }));
    } else {
        socket().send(QJsonObject{{QStringLiteral("type"), QStringLiteral("byom")}, {QStringLiteral("action"), QStringLiteral("start")}});
        byomRequestPending_ = true;
    }
    updateBYOMButton();
}

void HomeViewController::openMainWindowPage(QWidget* page)
{
    if (!page) {
        featureNotAvailable();
        return;
    }
    switchWindowContent(page);
}

} // namespace lc
