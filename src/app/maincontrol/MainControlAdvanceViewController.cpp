#include "app/maincontrol/MainControlAdvanceViewController.h"

#include "app/channel/IncomingVocabulary.h"
#include "app/channel/SocketManager.h"
#include "app/core/HomeManger.h"
#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/maincontrol/MainControlViewController.h"
#include "app/maincontrol/ModeratorSession.h"
#include "app/sessionkit/SessionPage.h"
#include "app/ui/AlertSheet.h"
#include "app/ui/ButtonStyles.h"
#include "app/ui/PageScroller.h"
#include "app/ui/Palette.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <QLabel>
#include <QPainter>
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

constexpr int kListTop = 71 - 52;
constexpr int kRowGap = 20;
constexpr QSize kAbandonSize{250, 30};

} // namespace

MCAdvanceCell::MCAdvanceCell(QWidget* parent)
    : QWidget(parent), titleText_(new QLabel(this)), descriptionText_(new QLabel(this)), toggleButton_(new QPushButton(this))
{
    setFixedHeight(kHeight);
    titleText_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    QFont title = titleText_->font();
    title.setBold(true);
    titleText_->setFont(title);
    // The description a size below the title.
    QFont small = descriptionText_->font();
    small.setPointSizeF(title.pointSizeF() - 1);
    descriptionText_->setFont(small);
    descriptionText_->setWordWrap(true);
    descriptionText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    toggleButton_->setObjectName(QStringLiteral("toggleButton"));
    toggleButton_->setCheckable(true);
    QIcon icon;
    icon.addPixmap(ImageAsset::pixmap(QStringLiteral("enabled_off_50"), QSize(32, 15)), QIcon::Normal, QIcon::Off);
    icon.addPixmap(ImageAsset::pixmap(QStringLiteral("enabled_on_50"), QSize(32, 15)), QIcon::Normal, QIcon::On);
    toggleButton_->setIcon(icon);
    toggleButton_->setIconSize(QSize(32, 15));
    toggleButton_->setFocusPolicy(Qt::StrongFocus);
    toggleButton_->setAutoDefault(true);
    toggleButton_->setCursor(Qt::PointingHandCursor);
    toggleButton_->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; padding: 0; }"
                                                "QPushButton:focus { border: 1px solid #25ffff; border-radius: 4px; }"));
    connect(toggleButton_, &QPushButton::clicked, this, [this] { didToggleClick(); });
}

void MCAdvanceCell::didToggleClick()
{
    if (delegate && advanceSetting)
        delegate->didToggle(*advanceSetting);
}

void MCAdvanceCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    titleText_->setGeometry(20, 18, width() - 20 - 19 - 32 - 8, 20);
    toggleButton_->setGeometry(width() - 19 - 32, 19, 32, 15);
    descriptionText_->setGeometry(20, 18 + 20 + 20 - 12, width() - 40, height() - 8 - (18 + 20 + 20 - 12));
}

void MCAdvanceCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colorWithHex(u"4b507a"));
    painter.drawRoundedRect(rect(), 4, 4);
}

MainControlAdvanceViewController::MainControlAdvanceViewController(QWidget* parent)
    : ViewController(parent), content_(new QWidget), list_(new QWidget(content_)),
      abandonButton_(new QPushButton(Localization::localized(QStringLiteral("AbandonMainControlButtonTitle")), content_)),
      mainControlBackButton_(ModeratorSession::makeToolbarButton(ModeratorSession::kBackButton, QStringLiteral("toolbar_back")))
{
    setObjectName(QStringLiteral("MainControlAdvanceViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makePageScroller(content_, kHeight, this));
    content_->setAutoFillBackground(true);
    QPalette colors = content_->palette();
    colors.setColor(QPalette::Window, colorWithHex(u"383c60"));
    content_->setPalette(colors);
    abandonButton_->setObjectName(QStringLiteral("abandonButton"));
    applyWhiteOutlineStyle(abandonButton_, colorWithHex(u"383c60"));
    abandonButton_->setFocusPolicy(Qt::StrongFocus);
    abandonButton_->setAutoDefault(true);
    connect(abandonButton_, &QPushButton::clicked, this, [this] {
        ModeratorSession::socket().sendHostTransferAbandon();
        didAbandonClick();
    });
    mainControlBackButton_->setParent(this);
    mainControlBackButton_->hide();
    mainControlBackButton_->setToolTip(Localization::localized(QStringLiteral("Back")));
    connect(mainControlBackButton_, &QPushButton::clicked, this, [this] { didBackClick(); });
    reloadSettings();
}

MainControlAdvanceViewController::~MainControlAdvanceViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

MCAdvanceCell* MainControlAdvanceViewController::makeSettingCell(AdvanceSetting setting)
{
    const HomeManger& home = HomeManger::shared();
    auto* cell = new MCAdvanceCell;
    const char* title = "";
    const char* description = "";
    bool enabled = true;
    bool on = false;
    switch (setting) {
    case AdvanceSetting::mirrorConfirm:
        title = "MirrorConfirmTitle";
        enabled = home.isMirrorConfirmEnable && !home.isDoNotDisturbEnable;
        description = !home.isMirrorConfirmEnable ? "TarskRemoteControlDescription"
                      : home.isDoNotDisturbEnable ? "MirrorConfirmDoNotDisturbDescription"
                                                  : "MirrorConfirmDescription";
        on = home.mirrorConfirm;
        break;
    case AdvanceSetting::synchronize:
        title = "SynchronizeConfirmTitle";
        enabled = home.isSynchronizationEnable;
        description = enabled ? "SynchronizeConfirmDescription" : "TarskRemoteControlDescription";
        on = home.isSynchronizeStatusEnable;
        break;
    case AdvanceSetting::connectionWindow:
        title = "ConnectionWindowTitle";
        enabled = home.isConnectionWindowEnable;
        description = enabled ? "ConnectionWindowDescription" : "TarskRemoteControlDescription";
        on = home.connectionWindow;
        break;
    }
    cell->titleText()->setText(Localization::localized(latin1(title)));
    cell->descriptionKey = latin1(description);
    cell->descriptionText()->setText(Localization::localized(cell->descriptionKey));
    cell->descriptionText()->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                               .arg(enabled ? colorWithHex(u"ffffff", 0.85).name(QColor::HexArgb)
                                                            : colorWithHex(u"fa6d6d").name(QColor::HexArgb)));
    cell->toggleButton()->setEnabled(enabled);
    cell->toggleButton()->setAccessibleName(cell->titleText()->text());
    cell->advanceSetting = setting;
    cell->toggleButton()->setChecked(on);
    return cell;
}

void MainControlAdvanceViewController::reloadSettings()
{
    qDeleteAll(rows_);
    rows_.clear();
    const int width = ModeratorSession::kWindowWidth - 21 - 20;
    int top = kListTop;
    for (AdvanceSetting setting : {AdvanceSetting::mirrorConfirm, AdvanceSetting::synchronize, AdvanceSetting::connectionWindow}) {
        MCAdvanceCell* cell = makeSettingCell(setting);
        cell->delegate = this;
        cell->setParent(content_);
        cell->setGeometry(21, top, width, MCAdvanceCell::kHeight);
        cell->show();
        top += MCAdvanceCell::kHeight + kRowGap;
        rows_.append(cell);
    }
    abandonButton_->setGeometry((ModeratorSession::kWindowWidth - kAbandonSize.width()) / 2, top + 12, kAbandonSize.width(),
                                kAbandonSize.height());
    orderTabChain();
}

void MainControlAdvanceViewController::orderTabChain()
{
    QList<QWidget*> order;
    if (toolbar_)
        order.append(mainControlBackButton_);
    for (MCAdvanceCell* cell : rows_)
        order.append(cell->toggleButton());
    order.append(abandonButton_);
    ModeratorSession::chainTabOrder(order);
}

void MainControlAdvanceViewController::showEvent(QShowEvent* event)
{
    ViewController::showEvent(event);
    if (appeared_)
        return;
    appeared_ = true;
    toolbar_ = ModeratorSession::dressWindow(this, QStringLiteral("AdvanceSettingTitle"), {mainControlBackButton_}, {});
    orderTabChain();
    observe();
    LC_LOG_INFO("[MainControlAdvanceViewController] advanced settings shown");
}

void MainControlAdvanceViewController::hideEvent(QHideEvent* event)
{
    ViewController::hideEvent(event);
    if (event->spontaneous() || !appeared_)
        return;
    appeared_ = false;
    NotificationCenter::defaultCenter().removeObserver(this);
}

void MainControlAdvanceViewController::observe()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.removeObserver(this);
    auto on = [this, &center](const char* name, std::function<void(const Notification&)> handler) {
        center.addObserver(this, latin1(name), std::move(handler));
    };
    on(incoming::kHostControllerAdvanceRefresh, [this](const Notification&) { checkAvailability(); });
    on(incoming::kHostControllerAbandon, [this](const Notification&) {
        MainQueue::async(this, [this] { ModeratorSession::switchToHome(this); });
    });
    SessionPage::observeSessionLoss(this);
    on(incoming::kUpdateDoNotDisturb, [this](const Notification&) {
        if (HomeManger::shared().isDoNotDisturbEnable)
            ModeratorSession::post(notifications::kCloseAlertview);
        MainQueue::async(this, [this] { reloadSettings(); });
    });
}

void MainControlAdvanceViewController::checkAvailability()
{
    const HomeManger& home = HomeManger::shared();
    if (home.orvi && !home.isRestrictedUser) {
        MainQueue::async(this, [this] { reloadSettings(); });
        return;
    }
    MainQueue::async(this, [this] {
        auto* next = new MainControlViewController;
        switchWindowContent(next);
        MainQueue::async(next, [next] { MainQueue::async(next, [next] { next->showAdvanceUnavailableAlert(); }); });
    });
}

void MainControlAdvanceViewController::didToggle(AdvanceSetting setting)
{
    HomeManger& home = HomeManger::shared();
    SocketManager& socket = ModeratorSession::socket();
    switch (setting) {
    case AdvanceSetting::mirrorConfirm:
        home.mirrorConfirm = !home.mirrorConfirm;
        socket.sendHostRefreshSettings();
        break;
    case AdvanceSetting::synchronize:
        home.isSynchronizeStatusEnable = !home.isSynchronizeStatusEnable;
        socket.sendSynchronizeStatus();
        break;
    case AdvanceSetting::connectionWindow:
        home.connectionWindow = !home.connectionWindow;
        socket.sendHostRefreshSettings();
        break;
    }
    MainQueue::async(this, [this] { reloadSettings(); });
}

void MainControlAdvanceViewController::didAbandonClick()
{
    HomeManger::shared().isDoNotDisturbEnable = false;
    ModeratorSession::socket().sendDoNotDisturbStatus();
    ModeratorSession::leaveHostRole(this);
}

void MainControlAdvanceViewController::didBackClick()
{
    switchWindowContent(new MainControlViewController);
}

void MainControlAdvanceViewController::dismissViewController(QDialog* sheet)
{
    ViewController::dismissViewController(sheet);
    if (const auto* alert = qobject_cast<AlertSheet*>(sheet))
        ModeratorSession::answerBoardRequest(this, *alert);
}

} // namespace lc
