#include "app/allowlist/AllowListManagementViewController.h"

#include "app/allowlist/AllowListAddCell.h"
#include "app/allowlist/AllowListAppCell.h"
#include "app/allowlist/AppSelectionViewController.h"
#include "app/allowlist/DefaultAllowList.h"
#include "app/capture/ScreenRecorder.h"
#include "app/core/AppNotifications.h"
#include "app/core/HomeManger.h"
#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/core/SettingsKeys.h"
#include "app/ui/ButtonStyles.h"
#include "app/ui/Palette.h"
#include "app/ui/WindowContent.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace lc {
namespace {

constexpr int kSideInset = 30;
constexpr int kTopInset = 20;

SerialQueue& lookupQueue()
{
    static SerialQueue queue(QStringLiteral("allowlist.lookup"));
    return queue;
}

QWidget* bar(QWidget* parent, const char* name, const char* colour, int height)
{
    auto* view = new QWidget(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setAttribute(Qt::WA_StyledBackground);
    view->setStyleSheet(QStringLiteral("QWidget#%1 { background: #%2; }").arg(QLatin1String(name), QLatin1String(colour)));
    view->setFixedHeight(height);
    return view;
}

} // namespace

AllowListManagementViewController::AllowListManagementViewController(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AllowListManagement"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#AllowListManagement { background: #383C60; }"));
}

AllowListManagementViewController* AllowListManagementViewController::showOnMainWindow()
{
    QMainWindow* window = mainWindow();
    QWidget* host = window ? window->centralWidget() : nullptr;
    if (!host)
        return nullptr;
    // One editor at a time: a second would save over the first's list with its own older copy.
    for (auto* open : host->findChildren<AllowListManagementViewController*>(QString(), Qt::FindDirectChildrenOnly))
        if (!open->isHidden()) {
            open->raise();
            open->activateWindow();
            return open;
        }
    auto* editor = new AllowListManagementViewController(host);
    editor->setGeometry(host->rect());
    host->installEventFilter(editor); // follows the host's size
    // The window is named after what it shows while the editor lies over its page, and after the page again
    // once the editor goes.
    const QString pageTitle = window->windowTitle();
    const QString editorTitle = Localization::localized(QStringLiteral("AllowListManagementTitle"));
    window->setWindowTitle(editorTitle);
    // The page's toolbar belongs to the page under the editor: its buttons would lead away from the editor
    // and drop what it holds. It is back when the editor goes.
    QList<QPointer<QToolBar>> hiddenToolbars;
    for (QToolBar* toolbar : window->findChildren<QToolBar*>())
        if (toolbar->isVisible()) {
            toolbar->hide();
            hiddenToolbars.append(toolbar);
        }
    QPointer<AllowListManagementViewController> weak(editor);
    editor->onDismiss = [weak, window = QPointer<QMainWindow>(window), pageTitle, editorTitle, hiddenToolbars] {
        if (window && window->windowTitle() == editorTitle)
            window->setWindowTitle(pageTitle);
        for (const QPointer<QToolBar>& toolbar : hiddenToolbars)
            if (toolbar)
                toolbar->show();
        if (weak) {
            weak->hide();
            weak->deleteLater();
        }
    };
    editor->start();
    editor->show();
    editor->raise();
    return editor;
}

void AllowListManagementViewController::start()
{
    setupUI();
    loadAllowList();
}

void AllowListManagementViewController::setupUI()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QWidget* titleBarView = bar(this, "titleBar", "4B507A", 46);
    titleLabel_ = new QLabel(Localization::localized(QStringLiteral("AllowListManagementTitle")), titleBarView);
    titleLabel_->setFont(allowListFont(14));
    titleLabel_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    titleLabel_->setAlignment(Qt::AlignCenter);
    (new QHBoxLayout(titleBarView))->addWidget(titleLabel_);
    column->addWidget(titleBarView);

    QWidget* descriptionRowView = bar(this, "descriptionRow", "383C60", 54);
    auto* row = new QHBoxLayout(descriptionRowView);
    row->setContentsMargins(kSideInset, 0, kSideInset, 0);
    row->setSpacing(12);
    // A Wayland compositor shares a screen whole: there the list hides nothing, and the editor says so.
    const auto screens = ScreenRecorder::sessionSource();
    const bool listHides = !screens || screens->canHideWindows();
    descriptionLabel_ = new QLabel(
        Localization::localized(listHides ? QStringLiteral("AllowListDescription") : QStringLiteral("AllowListOnlyOnX11")),
        descriptionRowView);
    descriptionLabel_->setFont(allowListFont(12));
    descriptionLabel_->setWordWrap(true);
    descriptionLabel_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    managementToggle_ = new QPushButton(descriptionRowView);
    managementToggle_->setCheckable(true);
    managementToggle_->setFlat(true);
    // Room around the switch for the focus ring.
    managementToggle_->setFixedSize(36, 19);
    managementToggle_->setIconSize(QSize(32, 15));
    managementToggle_->setCursor(Qt::PointingHandCursor);
    managementToggle_->setStyleSheet(QStringLiteral("QPushButton { border: 0px; background: transparent; }"
                                                    "QPushButton:focus { border: 1px solid #25FFFF; border-radius: 9px; }"));
    connect(managementToggle_, &QPushButton::clicked, this, &AllowListManagementViewController::didManagementToggle);
    setToggle(false);
    row->addWidget(descriptionLabel_, 1);
    row->addWidget(managementToggle_, 0, Qt::AlignVCenter);
    column->addWidget(descriptionRowView);
    column->addWidget(bar(this, "descriptionSeparator", "4B507A", 1));

    appScrollView_ = new QScrollArea(this);
    appScrollView_->setFrameShape(QFrame::NoFrame);
    appScrollView_->setFocusPolicy(Qt::NoFocus); // Tab goes to the tiles inside
    appScrollView_->setWidgetResizable(true);
    appScrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    appScrollView_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    appCollectionView_ = new QWidget;
    appCollectionView_->setObjectName(QStringLiteral("grid"));
    appCollectionView_->setStyleSheet(QStringLiteral("QWidget#grid { background: #383C60; }"));
    appScrollView_->setWidget(appCollectionView_);
    appScrollView_->viewport()->installEventFilter(this); // tiles follow the grid's width
    auto* gridRow = new QHBoxLayout;
    gridRow->setContentsMargins(kSideInset, 0, kSideInset, 0);
    gridRow->addWidget(appScrollView_);
    column->addLayout(gridRow, 1);

    QWidget* bottomControlsView = bar(this, "bottomControls", "383C60", 80);
    saveButton_ = new QPushButton(Localization::localized(QStringLiteral("AllowListSaveButton")), bottomControlsView);
    saveButton_->setFixedSize(120, 32);
    applyOutlineStyle(saveButton_, Palette::panelBackground(), Qt::white, 16);
    connect(saveButton_, &QPushButton::clicked, this, &AllowListManagementViewController::didSave);
    auto* bottom = new QHBoxLayout(bottomControlsView);
    bottom->addWidget(saveButton_, 0, Qt::AlignCenter);
    column->addWidget(bottomControlsView);
}

void AllowListManagementViewController::setToggle(bool on)
{
    managementToggle_->setChecked(on);
    managementToggle_->setIcon(QIcon(ImageAsset::pixmap(on ? QStringLiteral("switch_on") : QStringLiteral("switch_off"), QSize(32, 15))));
}

void AllowListManagementViewController::loadAllowList()
{
    suppressEmptyListAutoOffOnce_ = startWithToggleForcedOn;
    if (HomeManger::shared().storage().boolValue(QString::fromLatin1(settings::kIsAllowListInitialized)).value_or(false)) {
        listReady(HomeManger::shared().allowBundleIDs());
        return;
    }
    seedDefaultAllowList();
}

void AllowListManagementViewController::seedDefaultAllowList()
{
    QPointer<AllowListManagementViewController> weak(this);
    lookupQueue().async([weak] {
        QStringList installed;
        for (const QString& id : defaultAllowBundleIDs())
            if (InstalledApplications::resolve(id))
                installed.push_back(id);
        MainQueue::async([weak, installed] {
            if (weak)
                weak->listReady(installed);
        });
    });
}

void AllowListManagementViewController::listReady(QStringList ids)
{
    tempAllowBundleIDs_ = std::move(ids);
    tempIsAllowListEnable_ = startWithToggleForcedOn || HomeManger::shared().isAllowListEnable();
    setToggle(tempIsAllowListEnable_);
    loaded_ = true;
    rebuildItems();
    loadIcons();
}

void AllowListManagementViewController::rebuildItems()
{
    for (const QString& id : tempAllowBundleIDs_)
        if (!resolved_.contains(id))
            if (auto app = InstalledApplications::resolve(id))
                resolved_.insert(id, *app);
    if (tempAllowBundleIDs_.isEmpty()) {
        if (suppressEmptyListAutoOffOnce_)
            suppressEmptyListAutoOffOnce_ = false;
        else
            tempIsAllowListEnable_ = false;
        setToggle(tempIsAllowListEnable_);
    }
    QHash<QString, QPixmap> icons;
    for (const AllowListItem& item : items_)
        if (const auto* app = std::get_if<AllowAppInfo>(&item); app && app->icon)
            icons.insert(app->bundleID, *app->icon);
    items_.clear();
    items_.emplace_back(AllowListAddButton{});
    for (const QString& id : tempAllowBundleIDs_) {
        const auto found = resolved_.constFind(id);
        const bool available = found != resolved_.constEnd();
        AllowAppInfo info{available ? found->name : InstalledApplications::fallbackName(id), id, std::nullopt, available};
        if (icons.contains(id))
            info.icon = icons.value(id);
        items_.emplace_back(std::move(info));
    }
    layoutTiles();
}

void AllowListManagementViewController::loadIcons()
{
    // Theme lookups make pixmaps, which only the main thread may; they are quick next to the scan.
    for (AllowListItem& item : items_) {
        auto* app = std::get_if<AllowAppInfo>(&item);
        if (!app || app->icon || !resolved_.contains(app->bundleID))
            continue;
        const QPixmap icon = applicationIcon(resolved_.value(app->bundleID).icon, 40);
        if (!icon.isNull())
            app->icon = icon;
    }
    layoutTiles();
}

int AllowListManagementViewController::tileWidth(int gridWidth)
{
    return std::max(1, (gridWidth - 2 * kSpacing) / 3);
}

QWidget* AllowListManagementViewController::tileWidget(int index) const
{
    return index >= 0 && index < static_cast<int>(tiles_.size()) ? tiles_[static_cast<size_t>(index)] : nullptr;
}

void AllowListManagementViewController::layoutTiles()
{
    if (!appCollectionView_)
        return;
    // A tile left with the keyboard (its remove button pressed) hands the focus to the one in its place.
    std::optional<size_t> focused;
    for (size_t i = 0; i < tiles_.size(); ++i)
        if (tiles_[i]->isAncestorOf(QApplication::focusWidget()) || tiles_[i] == QApplication::focusWidget())
            focused = i;
    // Gone from sight now: deleted only when the event loop next turns.
    for (QWidget* tile : tiles_) {
        tile->hide();
        tile->deleteLater();
    }
    tiles_.clear();
    QPointer<AllowListManagementViewController> weak(this);
    for (const AllowListItem& item : items_) {
        if (const auto* app = std::get_if<AllowAppInfo>(&item)) {
            auto* cell = new AllowListAppCell(appCollectionView_);
            const QString id = app->bundleID;
            cell->onRemove = [weak, id] {
                if (weak)
                    weak->removeApp(id);
            };
            cell->configure(app->name, app->icon, app->isAvailable);
            cell->applyNormalStyle();
            tiles_.push_back(cell);
        } else {
            auto* cell = new AllowListAddCell(appCollectionView_);
            cell->onTap = [weak] {
                if (weak)
                    weak->showAppSelection();
            };
            tiles_.push_back(cell);
        }
    }
    // Tab reads the grid as it is laid out: the switch, each tile left to right and down, then Save.
    QWidget* previous = managementToggle_;
    for (QWidget* tile : tiles_) {
        QWidget* stop = tile;
        if (auto* app = qobject_cast<AllowListAppCell*>(tile))
            stop = app->cancelButton();
        setTabOrder(previous, stop);
        previous = stop;
    }
    setTabOrder(previous, saveButton_);
    positionTiles();
    if (focused && !tiles_.empty()) {
        QWidget* tile = tiles_[std::min(*focused, tiles_.size() - 1)];
        auto* app = qobject_cast<AllowListAppCell*>(tile);
        (app ? static_cast<QWidget*>(app->cancelButton()) : tile)->setFocus(Qt::OtherFocusReason);
    }
}

void AllowListManagementViewController::positionTiles()
{
    if (!appScrollView_)
        return;
    const int width = tileWidth(appScrollView_->viewport()->width());
    for (size_t i = 0; i < tiles_.size(); ++i) {
        const int column = static_cast<int>(i % 3);
        const int row = static_cast<int>(i / 3);
        tiles_[i]->setGeometry(column * (width + kSpacing), kTopInset + row * (kTileHeight + kSpacing), width, kTileHeight);
        tiles_[i]->show();
    }
    const int rows = static_cast<int>((tiles_.size() + 2) / 3);
    appCollectionView_->setMinimumHeight(kTopInset + rows * (kTileHeight + kSpacing));
}

void AllowListManagementViewController::didManagementToggle(bool on)
{
    tempIsAllowListEnable_ = on;
    setToggle(on);
}

void AllowListManagementViewController::showAppSelection()
{
    if (appSelectionVC_)
        return;
    auto* picker = new AppSelectionViewController(this);
    picker->alreadyAddedBundleIDs = QSet<QString>(tempAllowBundleIDs_.begin(), tempAllowBundleIDs_.end());
    QPointer<AllowListManagementViewController> weak(this);
    picker->onConfirm = [weak](const QStringList& ids) {
        if (weak)
            weak->appSelectionConfirmed(ids);
    };
    picker->onCancel = [weak] {
        if (weak)
            weak->dismissAppSelection();
    };
    appSelectionVC_ = picker;
    picker->setGeometry(rect());
    picker->start();
    picker->show();
    picker->raise();
}

void AllowListManagementViewController::appSelectionConfirmed(const QStringList& bundleIDs)
{
    tempAllowBundleIDs_ = bundleIDs;
    dismissAppSelection();
    rebuildItems();
    loadIcons();
    if (QWidget* addTile = tileWidget(0))
        addTile->setFocus(Qt::OtherFocusReason);
}

void AllowListManagementViewController::dismissAppSelection()
{
    if (appSelectionVC_) {
        appSelectionVC_->hide();
        appSelectionVC_->deleteLater();
    }
    appSelectionVC_ = nullptr;
    // The keyboard goes back where the picker was opened.
    if (QWidget* addTile = tileWidget(0))
        addTile->setFocus(Qt::OtherFocusReason);
}

void AllowListManagementViewController::removeApp(const QString& bundleID)
{
    tempAllowBundleIDs_.removeAll(bundleID);
    rebuildItems();
}

void AllowListManagementViewController::didSave()
{
    UserDefaults& storage = HomeManger::shared().storage();
    const bool enable = tempIsAllowListEnable_ && !tempAllowBundleIDs_.isEmpty();
    storage.set(QString::fromLatin1(settings::kAllowBundleIDs), QJsonArray::fromStringList(tempAllowBundleIDs_));
    storage.set(QString::fromLatin1(settings::kIsAllowListEnable), enable);
    storage.set(QString::fromLatin1(settings::kIsAllowListInitialized), true);
    storage.synchronize();
    LC_LOG_INFO("[AllowList] saved {} application(s), {}", tempAllowBundleIDs_.size(), enable ? "on" : "off");
    NotificationCenter::defaultCenter().post(notifications::kAllowListSettingChanged);
    if (onDismiss)
        onDismiss();
}

bool AllowListManagementViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    if (appScrollView_ && watched == appScrollView_->viewport() && event->type() == QEvent::Resize)
        positionTiles();
    return QWidget::eventFilter(watched, event);
}

void AllowListManagementViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (appSelectionVC_)
        appSelectionVC_->setGeometry(rect());
    positionTiles();
}

} // namespace lc
