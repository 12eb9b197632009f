#include "app/maincontrol/MainControlView.h"

#include "app/channel/SocketManager.h"
#include "app/core/HomeManger.h"
#include "app/core/HostLayout.h"
#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/maincontrol/BlurOverlayView.h"
#include "app/maincontrol/MCDeviceCell.h"
#include "app/ui/PaddingButton.h"
#include "app/maincontrol/MainControlTypeButton.h"
#include "app/maincontrol/ModeratorSession.h"
#include "app/ui/ButtonStyles.h"
#include "app/ui/PageParts.h"
#include "app/ui/Palette.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace lc {

namespace {

QString localized(const char* key)
{
    return Localization::localized(QString::fromLatin1(key));
}

constexpr int kTilesTop = 14;
constexpr QSize kTileSize{192, 180};
constexpr int kCountGap = 25;
constexpr int kCountInset = 40;
constexpr int kCountHeight = 18;
constexpr int kTabsGap = 8;
constexpr int kTabsLeading = 21;
constexpr QSize kTabSize{128, 39};
constexpr int kButtonGap = 12;
constexpr int kButtonHeight = 30;
constexpr int kSideInset = 20;
constexpr int kDoNotDisturbWidth = 386;
constexpr int kClearWidth = 68;
constexpr int kDisconnectAllWidth = 306;

QString splitLayoutIcon(bool normal)
{
    switch (HomeManger::shared().splitCount) {
    case HostSplitCount::splitCount_1:
        return normal ? QStringLiteral("admin_list_fullscreen_normal") : QStringLiteral("admin_list_fullscreen_select");
    case HostSplitCount::splitCount_2:
        return normal ? QStringLiteral("admin_list_portrait_2_normal") : QStringLiteral("admin_list_portrait_2_select");
    case HostSplitCount::splitCount_4:
        return normal ? QStringLiteral("admin_list_4_normal") : QStringLiteral("admin_list_4_select");
    case HostSplitCount::splitCount_6:
        return normal ? QStringLiteral("admin_list_6_normal") : QStringLiteral("admin_list_6_select");
    case HostSplitCount::splitCount_9:
        return normal ? QStringLiteral("admin_list_9_normal") : QStringLiteral("admin_list_9_select");
    }
    return {};
}

QPushButton* makeTab(const char* key, int tag, QWidget* parent)
{
    auto* tab = new QPushButton(localized(key), parent);
    tab->setProperty("tag", tag);
    tab->setFocusPolicy(Qt::StrongFocus);
    tab->setAutoDefault(true);
    tab->setCursor(Qt::PointingHandCursor);
    applySelectedStyle(tab, tag == 0);
    return tab;
}

QIcon toggleIcon(const QString& off, const QString& on, QSize size)
{
    QIcon icon;
    icon.addPixmap(ImageAsset::pixmap(off, size), QIcon::Normal, QIcon::Off);
    icon.addPixmap(ImageAsset::pixmap(on, size), QIcon::Normal, QIcon::On);
    return icon;
}

} // namespace

MainControlView::MainControlView(QWidget* parent)
    : QWidget(parent), floatingWindowButton_(new MainControlTypeButton(this)), splitButton_(new MainControlTypeButton(this)),
      connectDeviceText_(makeCaption(QString(), Palette::textPrimary(), this)), mirrorUpButton_(makeTab("MirrorUpButtonTitle", 0, this)),
      mirrorDownButton_(makeTab("MirrorDownButtonTitle", 1, this)), connectedButton_(makeTab("ConnectedButtonTitle", 2, this)),
      deviceListScrollView_(new QScrollArea(this)), deviceListTableView_(new QWidget), blurView_(new BlurOverlayView(this)),
      doNotDisturbButton_(new QPushButton(localized("DoNotDisturbButtonTitle"), this)),
      clearAnnotationButton_(new QPushButton(this)),
      disconnectAllButton_(new QPushButton(localized("DisconnectAllButtonTitle"), this))
{
    setObjectName(QStringLiteral("mainControlView"));
    fillWithPageBackground(this);

    const HomeManger& home = HomeManger::shared();
    floatingWindowButton_->setObjectName(QStringLiteral("floatingWindowButton"));
    if (home.supportMode == HostSupportMode::floating) {
        floatingWindowButton_->setTitleText(localized("MainControlFloatingWindowTitle"));
        if (home.isLandscape)
            floatingWindowButton_->setImages(QStringLiteral("admin_list_floating_normal"), QStringLiteral("admin_list_floating_select"));
        else
            floatingWindowButton_->setImages(QStringLiteral("admin_list_portrait_floating_normal"),
                                             QStringLiteral("admin_list_portrait_floating_select"));
    } else {
        floatingWindowButton_->setTitleText(localized("MainControlFullscreenWindowTitle"));
        floatingWindowButton_->setImages(QStringLiteral("admin_list_fullscreen_normal"), QStringLiteral("admin_list_fullscreen_select"));
    }
    splitButton_->setObjectName(QStringLiteral("splitButton"));
    connect(floatingWindowButton_, &QPushButton::clicked, this, [this] { floatingWindowPressed(); });
    connect(splitButton_, &QPushButton::clicked, this, [this] { splitPressed(); });

    connectDeviceText_->setObjectName(QStringLiteral("connectDeviceText"));
    connectDeviceText_->setText(localized("MainControlConnectDeviceTitle").arg(QStringLiteral("0")));

    for (QPushButton* tab : {mirrorUpButton_, mirrorDownButton_, connectedButton_})
        connect(tab, &QPushButton::clicked, this, [this, tab] { typePressed(tab); });
    mirrorUpButton_->setObjectName(QStringLiteral("mirrorUpButton"));
    mirrorDownButton_->setObjectName(QStringLiteral("mirrorDownButton"));
    connectedButton_->setObjectName(QStringLiteral("connectedButton"));

    deviceListScrollView_->setObjectName(QStringLiteral("deviceListScrollView"));
    deviceListScrollView_->setFrameShape(QFrame::NoFrame);
    deviceListScrollView_->setWidgetResizable(false);
    deviceListScrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    deviceListScrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    deviceListScrollView_->setStyleSheet(
        rowListStyle(QStringLiteral("QScrollArea"), Palette::windowBackground(), colorWithHex(u"ffffff", 0.15), false));
    deviceListTableView_->setObjectName(QStringLiteral("deviceListTableView"));
    deviceListTableView_->setAutoFillBackground(true);
    QPalette listColors = deviceListTableView_->palette();
    listColors.setColor(QPalette::Window, colorWithHex(u"4b507a"));
    deviceListTableView_->setPalette(listColors);
    deviceListScrollView_->setWidget(deviceListTableView_);
    deviceListScrollView_->viewport()->setAutoFillBackground(true);
    deviceListScrollView_->viewport()->setPalette(listColors);
    blurView_->hide();

    doNotDisturbButton_->setObjectName(QStringLiteral("doNotDisturbButton"));
    doNotDisturbButton_->setCheckable(true);
    doNotDisturbButton_->setIcon(toggleIcon(QStringLiteral("admin_list_disturb_off"), QStringLiteral("admin_list_disturb_on"), QSize(20, 20)));
    doNotDisturbButton_->setIconSize(QSize(20, 20));
    connect(doNotDisturbButton_, &QPushButton::clicked, this, [this] { doNotDisturbPressed(); });

    clearAnnotationButton_->setObjectName(QStringLiteral("clearAnnotationButton"));
    clearAnnotationButton_->setIcon(QIcon(ImageAsset::pixmap(QStringLiteral("admin_list_clearall"), QSize(20, 20))));
    clearAnnotationButton_->setIconSize(QSize(20, 20));
    clearAnnotationButton_->setAccessibleName(localized("ClearAllAnnotationButtonTitle"));
    clearAnnotationButton_->setToolTip(localized("ClearAllAnnotationButtonTitle"));
    applyWhiteOutlineStyle(clearAnnotationButton_, colorWithHex(u"383c60"));
    connect(clearAnnotationButton_, &QPushButton::clicked, this, [this] {
        if (delegate)
            delegate->didClearAnnotationClick();
    });

    disconnectAllButton_->setObjectName(QStringLiteral("disconnectAllButton"));
    disconnectAllButton_->setIcon(QIcon(ImageAsset::pixmap(QStringLiteral("admin_list_disconnectAll"), QSize(20, 20))));
    disconnectAllButton_->setIconSize(QSize(20, 20));
    applyOutlineStyle(disconnectAllButton_, colorWithHex(u"00cbcb"), Qt::white, 15);
    ButtonLook look = buttonLook(disconnectAllButton_);
    applyOutlineStyle(disconnectAllButton_, colorWithHex(u"00cbcb"), colorWithHex(u"00cbcb"), 15);
    setTitleColor(disconnectAllButton_, look.titleColor);
    connect(disconnectAllButton_, &QPushButton::clicked, this, [this] {
        if (delegate)
            delegate->didDisconnectAllClick();
    });

    for (QPushButton* button : {static_cast<QPushButton*>(floatingWindowButton_), static_cast<QPushButton*>(splitButton_),
                                doNotDisturbButton_, clearAnnotationButton_, disconnectAllButton_})
        button->setCursor(Qt::PointingHandCursor), button->setFocusPolicy(Qt::StrongFocus), button->setAutoDefault(true);
    blurView_->foregroundButton()->setAutoDefault(true);
    // The list's rows take the focus, not the list itself.
    deviceListScrollView_->setFocusPolicy(Qt::NoFocus);
    ModeratorSession::chainTabOrder(keyboardOrder());

    setMinimumSize(ModeratorSession::kWindowWidth, kHeight);
    updateButtonStates();
    layoutViews();
}

void MainControlView::updateButtonStates()
{
    const HomeManger& home = HomeManger::shared();
    splitButton_->setTitleText(localized(home.splitMode == HostSplitMode::smart ? "MainControlSplitTitle" : "MainControlFixedSplitTitle"));
    splitButton_->setImages(splitLayoutIcon(true), splitLayoutIcon(false));
    const bool split = home.mode == HostMode::split;
    splitButton_->setChecked(split);
    floatingWindowButton_->setChecked(!split);
    const bool dnd = home.isDoNotDisturbEnable;
    if (dnd)
        applyRedOutlineStyle(doNotDisturbButton_, colorWithHex(u"383c60"));
    else
        applyWhiteOutlineStyle(doNotDisturbButton_, colorWithHex(u"383c60"));
    doNotDisturbButton_->setChecked(dnd);
    updateTitleColors();
}

void MainControlView::updateTitleColors()
{
    floatingWindowButton_->update();
    splitButton_->update();
    setTitleColor(doNotDisturbButton_, HomeManger::shared().isDoNotDisturbEnable ? colorWithHex(u"fa6d6d") : QColor(Qt::white));
}

void MainControlView::floatingWindowPressed()
{
    floatingWindowButton_->setChecked(true);
    splitButton_->setChecked(false);
    updateTitleColors();
    if (HomeManger::shared().mode == HostMode::split && delegate)
        delegate->didFloatingWindowClick();
}

void MainControlView::splitPressed()
{
    floatingWindowButton_->setChecked(false);
    splitButton_->setChecked(true);
    updateTitleColors();
    if (HomeManger::shared().mode != HostMode::split && delegate)
        delegate->didSplitClick();
}

void MainControlView::typePressed(QPushButton* tab)
{
    for (QPushButton* each : {mirrorUpButton_, mirrorDownButton_, connectedButton_})
        applySelectedStyle(each, false);
    applySelectedStyle(tab, true);
    if (!delegate)
        return;
    const int tag = tab->property("tag").toInt();
    delegate->didTypeClick(tag == 0 ? MainControlType::mirrorUp : tag == 1 ? MainControlType::mirrorDown : MainControlType::connected);
}

void MainControlView::doNotDisturbPressed()
{
    HomeManger& home = HomeManger::shared();
    home.isDoNotDisturbEnable = !home.isDoNotDisturbEnable;
    updateButtonStates();
    if (delegate)
        ModeratorSession::socket().sendDoNotDisturbStatus();
}

QList<QWidget*> MainControlView::keyboardOrder() const
{
    QList<QWidget*> order{floatingWindowButton_, splitButton_, mirrorUpButton_, mirrorDownButton_, connectedButton_,
                          blurView_->foregroundButton()};
    for (QWidget* row : rows_)
        if (auto* cell = qobject_cast<MCDeviceCell*>(row))
            order += cell->keyboardOrder();
    order += {doNotDisturbButton_, clearAnnotationButton_, disconnectAllButton_};
    return order;
}

void MainControlView::setRows(const QList<QWidget*>& rows)
{
    for (QWidget* row : rows_)
        delete row;
    rows_ = rows;
    for (QWidget* row : rows_) {
        row->setParent(deviceListTableView_);
        row->show();
    }
    layoutRows();
}

void MainControlView::setTableHeight(int height)
{
    tableViewH_ = height;
    layoutRows();
}

void MainControlView::layoutRows()
{
    const int width = deviceListScrollView_->viewport()->width();
    deviceListTableView_->resize(width, std::max(tableViewH_, 0));
    for (int index = 0; index < rows_.size(); ++index)
        rows_.at(index)->setGeometry(0, index * kRowHeight, width, kRowHeight);
}

void MainControlView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutViews();
}

void MainControlView::layoutViews()
{
    const int centre = width() / 2;
    floatingWindowButton_->setGeometry(centre - kTileSize.width(), kTilesTop, kTileSize.width(), kTileSize.height());
    splitButton_->setGeometry(centre, kTilesTop, kTileSize.width(), kTileSize.height());
    const int countTop = kTilesTop + kTileSize.height() + kCountGap;
    connectDeviceText_->setGeometry(kCountInset, countTop, width() - 2 * kCountInset, kCountHeight);
    const int tabsTop = countTop + kCountHeight + kTabsGap;
    int x = kTabsLeading;
    for (QPushButton* tab : {mirrorUpButton_, mirrorDownButton_, connectedButton_}) {
        tab->setGeometry(x, tabsTop, kTabSize.width(), kTabSize.height());
        x += kTabSize.width();
    }
    const int listTop = tabsTop + kTabSize.height() - 1;
    const QRect list((width() - kListSize.width()) / 2, listTop, kListSize.width(), kListSize.height());
    deviceListScrollView_->setGeometry(list);
    blurView_->setGeometry(list);
    const int dndTop = list.bottom() + 1 + kButtonGap;
    doNotDisturbButton_->setGeometry(kSideInset, dndTop, kDoNotDisturbWidth, kButtonHeight);
    const int lastTop = dndTop + kButtonHeight + kButtonGap;
    clearAnnotationButton_->setGeometry(kSideInset, lastTop, kClearWidth, kButtonHeight);
    disconnectAllButton_->setGeometry(width() - kSideInset - kDisconnectAllWidth, lastTop, kDisconnectAllWidth, kButtonHeight);
    layoutRows();
}

} // namespace lc
