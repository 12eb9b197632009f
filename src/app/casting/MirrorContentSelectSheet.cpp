// The chooser's choice: the tiles of the displays or windows of the chosen tab, reloaded every 3 s,
// the choice among them, the remember box, and Mirror or Cancel.

#include "app/casting/MirrorContentSelectSheet.h"

#include "app/capture/ScreenRecorder.h"
#include "app/casting/MirrorContentCell.h"
#include "app/casting/MirrorContentLoader.h"
#include "app/casting/MirrorContentSheetParts.h"
#include "app/core/AppNotifications.h"
#include "app/core/HomeManger.h"
#include "app/core/SettingsKeys.h"
#include "app/ui/ButtonStyles.h"
#include "app/ui/Palette.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

namespace lc {

using namespace mirrorsheet;

namespace {

// The picture of a tile that cannot be chosen, faded as its texts are.
QImage faded(const QImage& image)
{
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setOpacity(0.35);
    painter.drawImage(0, 0, image);
    return result;
}

bool sameContent(const std::optional<MirrorContent>& a, const MirrorContent& b)
{
    return a && a->id() == b.id();
}

} // namespace

MirrorContentSelectSheet::MirrorContentSelectSheet(QWidget* parent, std::shared_ptr<ScreenRecorder> recorder)
    : QDialog(parent), screenRecorder_(recorder ? std::move(recorder) : ScreenRecorder::make())
{
    setProperty(kSheetProperty, true);
    setObjectName(QStringLiteral("MirrorContentSelectSheet"));
    setFixedSize(kSize);
    loader_ = new MirrorContentLoader(screenRecorder_, this);
    buildViews();
    updateAllowListRow();
    HomeManger::shared().selectedMirrorContent.reset();
    observations_.add(QString::fromLatin1(notifications::kCloseAllAlertview), [this](const Notification&) { closeAlertView(); });
    observations_.add(QString::fromLatin1(notifications::kAllowListSettingChanged),
                      [this](const Notification&) { didAllowListSettingChange(); });
    checkContentTimer_ = new QTimer(this);
    checkContentTimer_->setInterval(kRefreshIntervalMs);
    connect(checkContentTimer_, &QTimer::timeout, this, [this] { checkContent(); });
    checkContentTimer_->start();
}

MirrorContentSelectSheet::~MirrorContentSelectSheet() = default;

void MirrorContentSelectSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (appeared_)
        return;
    appeared_ = true;
    HomeManger& home = HomeManger::shared();
    home.mirrorSelectedContentType = home.mirrorContentType;
    loadMirrorContents();
}

void MirrorContentSelectSheet::checkContent()
{
    loadMirrorContents();
}

bool MirrorContentSelectSheet::isRefreshing() const
{
    return loader_->isLoading();
}

void MirrorContentSelectSheet::loadMirrorContents()
{
    // The shown list stays until the new one replaces it whole: no half-built list is ever clicked.
    loader_->load(HomeManger::shared().mirrorSelectedContentType, [this](QList<MirrorContent> items) {
        HomeManger::shared().mirrorContents = std::move(items);
        MainQueue::async(this, [this] { updateMirrorContentView(); });
    });
}

void MirrorContentSelectSheet::updateMirrorContentView()
{
    HomeManger& home = HomeManger::shared();
    if (home.isMirrorSheetFirstOn) {
        home.isMirrorSheetFirstOn = false;
        if (!home.mirrorContents.isEmpty() && home.mirrorContents.first().isAvailable())
            home.selectedMirrorContent = home.mirrorContents.first();
    }
    reloadCells();
    if (home.selectedMirrorContent)
        for (MirrorContentCell* cell : cells_)
            if (cell->property("contentId").toUInt() == home.selectedMirrorContent->id()) {
                mirrorContentScrollView_->ensureWidgetVisible(cell);
                break;
            }
    applyMirrorButtonLook();
    ++buildCount_;
    LC_LOG_INFO("[MirrorContentSelectSheet] {} items listed", home.mirrorContents.size());
    emit contentUpdated();
}

void MirrorContentSelectSheet::applyMirrorButtonLook()
{
    if (HomeManger::shared().selectedMirrorContent)
        applyOutlineStyle(mirrorButton_, Palette::panelBackground(), Qt::white, kButtonCornerRadius);
    else
        applyClippedOutlineStyle(mirrorButton_, Palette::panelBackground(), QColor(255, 255, 255, int(255 * 0.35)),
                                 kButtonCornerRadius);
}

QList<MirrorContentCell*> MirrorContentSelectSheet::cells() const
{
    return cells_;
}

void MirrorContentSelectSheet::reloadCells()
{
    const HomeManger& home = HomeManger::shared();
    int focused = -1;
    for (int i = 0; i < cells_.size(); ++i)
        if (cells_[i]->hasFocus())
            focused = i;
    // A tile can be the one whose click is being handled: it goes once that is over.
    for (MirrorContentCell* cell : cells_) {
        grid_->removeWidget(cell);
        cell->hide();
        cell->deleteLater();
    }
    cells_.clear();
    const bool large = home.mirrorSelectedContentType == MirrorContentType::screen && home.mirrorContents.size() < 3;
    const QSize itemSize = large ? MirrorContentCell::kLargeSize : MirrorContentCell::kCompactSize;
    const int available = mirrorContentScrollView_->width() - 2 * kItemSpacing;
    const int columns = std::max(1, (available + kItemSpacing) / (itemSize.width() + kItemSpacing));
    QWidget* before = windowsButton_;
    for (int i = 0; i < home.mirrorContents.size(); ++i) {
        auto* cell = new MirrorContentCell(mirrorContentCollectionView_);
        cell->setFixedSize(itemSize);
        cell->loadView();
        cell->show();
        configureCell(cell, i);
        cell->installEventFilter(this);
        connect(cell, &MirrorContentCell::activated, this, [this, i] { didSelectItem(i); });
        grid_->addWidget(cell, i / columns, i % columns);
        setTabOrder(before, cell);
        before = cell;
        cells_.append(cell);
    }
    setTabOrder(before, allowListRowView_->isVisible() ? allowListRowView_ : cancelButton_);
    // The tiles take their places now, not on the next turn of the event loop: the chosen one is
    // scrolled into view from its place, and no new tile lies over an old one meanwhile.
    grid_->activate();
    if (focused >= 0 && !cells_.isEmpty())
        cells_.at(std::min<qsizetype>(focused, cells_.size() - 1))->setFocus(Qt::OtherFocusReason);
}

void MirrorContentSelectSheet::configureCell(MirrorContentCell* cell, int index)
{
    const HomeManger& home = HomeManger::shared();
    if (index < 0 || index >= home.mirrorContents.size())
        return;
    const MirrorContent& content = home.mirrorContents.at(index);
    cell->setProperty("contentId", content.id());
    const bool current = sameContent(home.currentMirrorContent, content);
    cell->setBackgroundColor(current ? Palette::midnight() : Palette::windowBackground());
    MirrorContentCell::setTextColor(cell->cellText(), current ? Palette::accentCyan() : QColor(Qt::white));
    MirrorContentCell::setText(cell->cellText(), content.name());
    cell->setImage(content.isAvailable() ? content.image() : faded(content.image()));
    if (sameContent(home.selectedMirrorContent, content)) {
        MirrorContentCell::setTextColor(cell->cellText(), Palette::accentCyan());
        MirrorContentCell::setTextColor(cell->cellDescriptionText(), Palette::accentCyan());
        cell->setBorderColor(Palette::accentCyan());
    }
    if (home.mirrorSelectedContentType == MirrorContentType::window) {
        if (content.appicon())
            cell->setIcon(*content.appicon());
        cell->cellText()->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    } else {
        cell->cellText()->setAlignment(Qt::AlignCenter);
        const bool extend = content.name() == text("ExtendScreenName");
        MirrorContentCell::setText(cell->cellDescriptionText(),
                                   text(!content.isAvailable() ? "ExtendScreenUnavailableDescription"
                                        : extend              ? "MirrorContentExtendDescription"
                                                              : "MirrorContentDisplayDescription"));
    }
    if (!content.isAvailable()) {
        // Offered, dimmed, and never chosen: the desktop cannot make it, which a click says.
        for (QLabel* label : {cell->cellText(), cell->cellDescriptionText()})
            MirrorContentCell::setTextColor(label, QColor(255, 255, 255, int(255 * 0.35)));
        cell->setToolTip(content.unavailableReason());
    }
    cell->setAccessibleName(content.name());
}

void MirrorContentSelectSheet::didSelectItem(int index)
{
    HomeManger& home = HomeManger::shared();
    LC_LOG_DEBUG("[MirrorContentSelectSheet] selected item > {}", index);
    if (index >= 0 && index < home.mirrorContents.size() && !home.mirrorContents.at(index).isAvailable()) {
        const QString reason = home.mirrorContents.at(index).unavailableReason();
        LC_LOG_INFO("[MirrorContentSelectSheet] {} is not available here: {}", home.mirrorContents.at(index).name(), reason);
        HomeManger::showToast(text("ExtendScreenUnavailableTitle") + QStringLiteral(": ") + reason);
        return;
    }
    if (index >= 0 && index < home.mirrorContents.size()) {
        home.selectedMirrorContent = home.mirrorContents.at(index);
        LC_LOG_INFO("[MirrorContentSelectSheet] chose {}", home.selectedMirrorContent->name());
        MainQueue::async(this, [this] { applyMirrorButtonLook(); });
    }
    if (index >= 0 && index < cells_.size()) {
        MirrorContentCell* cell = cells_.at(index);
        MirrorContentCell::setTextColor(cell->cellText(), Palette::accentCyan());
        MirrorContentCell::setTextColor(cell->cellDescriptionText(), Palette::accentCyan());
        cell->setBorderColor(Palette::accentCyan());
    }
    reloadCells();
}

void MirrorContentSelectSheet::didTypeClick(int tag)
{
    HomeManger& home = HomeManger::shared();
    home.mirrorSelectedContentType = tag == 0 ? MirrorContentType::screen : MirrorContentType::window;
    LC_LOG_INFO("[MirrorContentSelectSheet] checkContentStatus {}", rawValue(home.mirrorSelectedContentType));
    applyEnabledStyle(screensButton_, home.mirrorSelectedContentType == MirrorContentType::screen);
    applyEnabledStyle(windowsButton_, home.mirrorSelectedContentType == MirrorContentType::window);
    setScreenRowsVisible(tag == 0);
    home.selectedMirrorContent.reset();
    // The other tab's items go at once, so that none of them can be picked under the new tab.
    home.mirrorContents.clear();
    reloadCells();
    applyMirrorButtonLook();
    loadMirrorContents();
}

void MirrorContentSelectSheet::didTapRememberScreen()
{
    HomeManger& home = HomeManger::shared();
    isRememberScreenChecked_ = !isRememberScreenChecked_;
    setPicture(rememberScreenCheckbox_, isRememberScreenChecked_ ? QStringLiteral("check_box_checked")
                                                                 : QStringLiteral("check_box_uncheck"));
    if (!home.selectedMirrorContent) {
        if (!home.currentMirrorContent)
            return;
        home.selectedMirrorContent = home.currentMirrorContent;
    }
    applyOutlineStyle(mirrorButton_, Palette::panelBackground(), Qt::white, kButtonCornerRadius);
}

void MirrorContentSelectSheet::didMirrorClick()
{
    HomeManger& home = HomeManger::shared();
    if (!home.selectedMirrorContent)
        return;
    const MirrorContent choice = *home.selectedMirrorContent;
    confirmType_ = ConfirmType::confirm;
    home.currentMirrorContent = choice;
    home.mirrorContentType = home.mirrorSelectedContentType;
    home.lastMirrorContent = choice;
    home.lastMirrorContentType = home.mirrorContentType;
    UserDefaults& storage = home.storage();
    const QString rememberKey = QString::fromLatin1(settings::kIsRememberScreenEnabled);
    const QString extendedKey = QString::fromLatin1(settings::kIsRememberedScreenExtended);
    const QString displayKey = QString::fromLatin1(settings::kRememberedDisplayID);
    if (isRememberScreenChecked_ && home.mirrorSelectedContentType == MirrorContentType::screen) {
        storage.set(rememberKey, true);
        storage.synchronize();
        if (choice.name() == text("ExtendScreenName")) {
            storage.set(extendedKey, true);
            storage.synchronize();
            storage.remove(displayKey);
        } else {
            storage.set(extendedKey, false);
            storage.synchronize();
            storage.set(displayKey, static_cast<qint64>(choice.id()));
        }
    } else {
        storage.set(rememberKey, false);
        storage.synchronize();
        storage.set(extendedKey, false);
        storage.synchronize();
        storage.remove(displayKey);
    }
    storage.synchronize();
    finish(ConfirmType::confirm);
}

void MirrorContentSelectSheet::didCancelClick()
{
    finish(ConfirmType::cancel);
}

void MirrorContentSelectSheet::reject()
{
    didCancelClick();
}

void MirrorContentSelectSheet::finish(ConfirmType type)
{
    stopTimer();
    confirmType_ = type;
    QDialog::done(type == ConfirmType::confirm ? QDialog::Accepted : QDialog::Rejected);
}

void MirrorContentSelectSheet::stopTimer()
{
    checkContentTimer_->stop();
}

void MirrorContentSelectSheet::closeAlertView()
{
    stopTimer();
    MainQueue::async(this, [this] { finish(ConfirmType::cancel); });
}

} // namespace lc
