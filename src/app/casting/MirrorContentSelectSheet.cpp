#include "app/casting/MirrorContentSelectSheet.h"

#include "app/capture/ScreenRecorder.h"
#include "app/castkit/ImageButton.h"
#include "app/casting/MirrorContentCell.h"
#include "app/casting/MirrorContentLoader.h"
#include "app/core/AppNotifications.h"
#include "app/core/HomeManger.h"
#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/core/SettingsKeys.h"
#include "app/ui/ButtonStyles.h"
#include "app/ui/Palette.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

namespace lc {
namespace {

constexpr int kTitleHeight = 32;
constexpr int kTabTop = kTitleHeight + 2;
constexpr int kTabWidth = 346;
constexpr int kTabHeight = 46;
constexpr int kButtonWidth = 122;
constexpr int kButtonHeight = 30;
constexpr int kButtonBottom = 24;
constexpr int kRowHeight = 44;
constexpr int kSideInset = 26;
constexpr int kListTop = 100;
constexpr int kListSpacing = 4;
constexpr int kItemSpacing = 10;
constexpr double kButtonCornerRadius = 15.0;
// A click this close to the toggle belongs to the toggle, not to the row.
constexpr int kToggleSlop = 8;

MirrorContentSelectSheet::AllowListEditorMaker& editorMaker()
{
    static MirrorContentSelectSheet::AllowListEditorMaker maker;
    return maker;
}

QString text(const char* key)
{
    return Localization::localized(QString::fromLatin1(key));
}

QWidget* makeFill(QWidget* parent, const QColor& color)
{
    auto* view = new QWidget(parent);
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, color);
    view->setPalette(palette);
    return view;
}

QLabel* makeLabel(QWidget* parent, const QString& content, double pointSize)
{
    auto* label = new QLabel(content, parent);
    QFont font = label->font();
    font.setPointSizeF(pointSize);
    label->setFont(font);
    MirrorContentCell::setTextColor(label, Qt::white);
    return label;
}

void setPicture(QLabel* label, const QString& name)
{
    const qreal ratio = label->devicePixelRatioF();
    QPixmap pixmap = ImageAsset::pixmap(name, label->size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    label->setPixmap(pixmap);
    label->setProperty("imageName", name);
}

// Fits `label` into `width` x `height`: on one line at its size or a smaller one, else on two lines;
// returns the width it takes.
int fitLabel(QLabel* label, int width, int height)
{
    QFont font = label->font();
    for (double size = font.pointSizeF(); size >= 9.0; size -= 1.0) {
        font.setPointSizeF(size);
        const QFontMetrics metrics(font);
        label->setFont(font);
        if (metrics.horizontalAdvance(label->text()) <= width)
            return metrics.horizontalAdvance(label->text()) + 1;
        if (metrics.boundingRect(QRect(0, 0, width, 10 * height), Qt::TextWordWrap, label->text()).height() <= height) {
            label->setWordWrap(true);
            return width;
        }
    }
    label->setWordWrap(true);
    return width;
}

bool sameContent(const std::optional<MirrorContent>& a, const MirrorContent& b)
{
    return a && a->id() == b.id();
}

} // namespace

void MirrorContentSelectSheet::setAllowListEditorMaker(AllowListEditorMaker maker)
{
    editorMaker() = std::move(maker);
}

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

void MirrorContentSelectSheet::buildViews()
{
    HomeManger& home = HomeManger::shared();
    const int width = kSize.width();
    const int height = kSize.height();

    QWidget* titleView = makeFill(this, colorWithHex(u"4b507a"));
    titleView->setGeometry(0, 0, width, kTitleHeight);
    titleText_ = makeLabel(titleView, text("MirrorContentTitle"), 13);
    titleText_->setAlignment(Qt::AlignCenter);
    MirrorContentCell::setTextColor(titleText_, QColor(255, 255, 255, int(255 * 0.85)));
    titleText_->setGeometry(0, (kTitleHeight - 20) / 2, width, 20);

    screensButton_ = new QPushButton(text("MirrorContentDisplayTitle"), this);
    screensButton_->setGeometry(0, kTabTop, kTabWidth, kTabHeight);
    windowsButton_ = new QPushButton(text("MirrorContentAppTitle"), this);
    windowsButton_->setGeometry(width - kTabWidth, kTabTop, kTabWidth, kTabHeight);
    for (QPushButton* tab : {screensButton_, windowsButton_}) {
        tab->setAutoDefault(false);
        tab->setProperty("tag", tab == screensButton_ ? 0 : 1);
        connect(tab, &QPushButton::clicked, this, [this, tab] { didTypeClick(tab->property("tag").toInt()); });
    }
    applyEnabledStyle(screensButton_, home.mirrorContentType == MirrorContentType::screen);
    applyEnabledStyle(windowsButton_, home.mirrorContentType == MirrorContentType::window);

    const int buttonTop = height - kButtonBottom - kButtonHeight;
    mirrorButton_ = new QPushButton(text("MirrorContentMirrorButtonTitle"), this);
    mirrorButton_->setGeometry(width / 2 + 8, buttonTop, kButtonWidth, kButtonHeight);
    cancelButton_ = new QPushButton(text("CancelButtonTitle"), this);
    cancelButton_->setGeometry(width / 2 - 8 - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
    for (QPushButton* button : {mirrorButton_, cancelButton_})
        applyOutlineStyle(button, Palette::panelBackground(), Qt::white, kButtonCornerRadius);
    mirrorButton_->setDefault(true);
    connect(mirrorButton_, &QPushButton::clicked, this, [this] { didMirrorClick(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { didCancelClick(); });

    // The remember box: right of Mirror, as wide as its text needs, never past the right margin.
    rememberScreenView_ = new QWidget(this);
    rememberScreenView_->setFocusPolicy(Qt::StrongFocus);
    rememberScreenView_->installEventFilter(this);
    rememberScreenCheckbox_ = new QLabel(rememberScreenView_);
    rememberScreenCheckbox_->setGeometry(0, 4, 24, 24);
    rememberScreenLabel_ = makeLabel(rememberScreenView_, text("MirrorRememberScreenTitle"), 12);
    const int rememberLeftMin = mirrorButton_->geometry().right() + 1 + 8;
    const int rememberRight = width - 30;
    const int labelWidth = fitLabel(rememberScreenLabel_, rememberRight - rememberLeftMin - 28, 32);
    const int rememberWidth = 28 + labelWidth;
    rememberScreenView_->setGeometry(rememberRight - rememberWidth, buttonTop + (kButtonHeight - 32) / 2, rememberWidth, 32);
    rememberScreenLabel_->setGeometry(28, 0, rememberWidth - 28, 32);
    isRememberScreenChecked_ = home.storage().value(QString::fromLatin1(settings::kIsRememberScreenEnabled)).toBool(false);
    setPicture(rememberScreenCheckbox_, isRememberScreenChecked_ ? QStringLiteral("check_box_checked")
                                                                 : QStringLiteral("check_box_uncheck"));

    allowListBottomSeparator_ = makeFill(this, colorWithHex(u"4b507a"));
    allowListRowView_ = makeFill(this, Palette::windowBackground());
    allowListRowView_->setFocusPolicy(Qt::StrongFocus);
    allowListRowView_->setMouseTracking(true);
    allowListRowView_->setAttribute(Qt::WA_Hover);
    allowListRowView_->installEventFilter(this);
    allowListSeparator_ = makeFill(this, colorWithHex(u"4b507a"));
    allowListGearIcon_ = new QLabel(allowListRowView_);
    allowListLabel_ = makeLabel(allowListRowView_, text("AllowListRowTitle"), 13);
    allowListToggle_ = makeImageButton(allowListRowView_, QStringLiteral("switch_off"), QStringLiteral("switch_on"));
    allowListToggle_->setIconSize(QSize(32, 15));
    connect(allowListToggle_, &QAbstractButton::clicked, this, [this] { didAllowListToggle(); });
    allowListChevronView_ = new QLabel(allowListRowView_);

    mirrorContentScrollView_ = new QScrollArea(this);
    mirrorContentScrollView_->setFrameShape(QFrame::NoFrame);
    mirrorContentScrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mirrorContentScrollView_->setWidgetResizable(true);
    mirrorContentScrollView_->setFocusPolicy(Qt::NoFocus);
    mirrorContentScrollView_->setStyleSheet(QStringLiteral("QScrollArea { background: #272a43; }"));
    mirrorContentCollectionView_ = new QWidget;
    mirrorContentCollectionView_->setObjectName(QStringLiteral("mirrorContentCollectionView"));
    mirrorContentCollectionView_->setStyleSheet(QStringLiteral("#mirrorContentCollectionView { background: #272a43; }"));
    mirrorContentCollectionView_->installEventFilter(this);
    grid_ = new QGridLayout(mirrorContentCollectionView_);
    grid_->setContentsMargins(kItemSpacing, kItemSpacing, kItemSpacing, kItemSpacing);
    grid_->setHorizontalSpacing(kItemSpacing);
    grid_->setVerticalSpacing(kListSpacing);
    grid_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    mirrorContentScrollView_->setWidget(mirrorContentCollectionView_);

    setScreenRowsVisible(true);
    setTabOrder(screensButton_, windowsButton_);
    setTabOrder(windowsButton_, allowListRowView_);
    setTabOrder(allowListRowView_, allowListToggle_);
    setTabOrder(allowListToggle_, cancelButton_);
    setTabOrder(cancelButton_, mirrorButton_);
    setTabOrder(mirrorButton_, rememberScreenView_);
}

void MirrorContentSelectSheet::setScreenRowsVisible(bool visible)
{
    // The row and its lines take no room on the Windows tab; the list grows into it.
    const int width = kSize.width();
    const int bottomLine = kSize.height() - kButtonBottom - kButtonHeight - 12 - 1;
    const int rowHeight = visible ? kRowHeight : 0;
    allowListBottomSeparator_->setGeometry(0, bottomLine, width, 1);
    allowListRowView_->setGeometry(0, bottomLine - rowHeight, width, rowHeight);
    allowListSeparator_->setGeometry(0, bottomLine - rowHeight - 1, width, 1);
    allowListGearIcon_->setGeometry(kSideInset, (kRowHeight - 18) / 2, 18, 18);
    allowListChevronView_->setGeometry(width - 30 - 24, (kRowHeight - 24) / 2, 24, 24);
    allowListToggle_->setGeometry(allowListChevronView_->x() - 8 - 32, (kRowHeight - 15) / 2, 32, 15);
    const int labelLeft = kSideInset + 18 + 8;
    allowListLabel_->setGeometry(labelLeft, 0, allowListToggle_->x() - 8 - labelLeft, kRowHeight);
    const bool hovered = allowListRowView_->underMouse();
    setPicture(allowListGearIcon_, hovered ? QStringLiteral("settings_hover") : QStringLiteral("settings_normal"));
    setPicture(allowListChevronView_, hovered ? QStringLiteral("chevron_hover") : QStringLiteral("chevron_normal"));
    for (QWidget* view : {allowListRowView_, allowListSeparator_, allowListBottomSeparator_, rememberScreenView_})
        view->setVisible(visible);
    mirrorContentScrollView_->setGeometry(kSideInset, kListTop, width - 2 * kSideInset,
                                          allowListSeparator_->y() - 8 - kListTop);
}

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
        if (!home.mirrorContents.isEmpty())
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
    cell->setImage(content.image());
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
                                   text(extend ? "MirrorContentExtendDescription" : "MirrorContentDisplayDescription"));
    }
    cell->setAccessibleName(content.name());
}

void MirrorContentSelectSheet::didSelectItem(int index)
{
    HomeManger& home = HomeManger::shared();
    LC_LOG_DEBUG("[MirrorContentSelectSheet] selected item > {}", index);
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

void MirrorContentSelectSheet::updateAllowListRow()
{
    HomeManger& home = HomeManger::shared();
    const bool enabled = home.isAllowListEnable();
    QString title = text("AllowListRowTitle");
    if (enabled)
        title += QStringLiteral(" (%1)").arg(home.allowBundleIDs().size());
    allowListLabel_->setText(title);
    allowListToggle_->setChecked(enabled);
}

void MirrorContentSelectSheet::didAllowListToggle()
{
    HomeManger& home = HomeManger::shared();
    if (allowListToggle_->isChecked() && home.allowBundleIDs().isEmpty()) {
        // Nothing to allow yet: the editor opens with its own switch on; only its Save stores anything.
        allowListToggle_->setChecked(false);
        presentAllowListManagement(true);
        return;
    }
    home.storage().set(QString::fromLatin1(settings::kIsAllowListEnable), allowListToggle_->isChecked());
    home.storage().synchronize();
    updateAllowListRow();
    NotificationCenter::defaultCenter().post(QString::fromLatin1(notifications::kAllowListSettingChanged));
}

void MirrorContentSelectSheet::didTapAllowListRow()
{
    presentAllowListManagement(false);
}

void MirrorContentSelectSheet::presentAllowListManagement(bool startWithToggleForcedOn)
{
    if (!editorMaker())
        return;
    QPointer<MirrorContentSelectSheet> self(this);
    QWidget* editor = editorMaker()(this, startWithToggleForcedOn, [self] {
        if (self)
            self->dismissAllowListManagement();
    });
    if (!editor)
        return;
    editor->setParent(this);
    editor->setGeometry(rect());
    editor->show();
    editor->raise();
    editor->setFocus(Qt::OtherFocusReason);
    allowListEditor_ = editor;
}

void MirrorContentSelectSheet::dismissAllowListManagement()
{
    if (allowListEditor_) {
        allowListEditor_->hide();
        allowListEditor_->deleteLater();
    }
    allowListEditor_.clear();
    updateAllowListRow();
}

void MirrorContentSelectSheet::didAllowListSettingChange()
{
    updateAllowListRow();
    HomeManger& home = HomeManger::shared();
    if (home.mirrorSelectedContentType == MirrorContentType::screen && !home.selectedMirrorContent &&
        home.currentMirrorContent) {
        home.selectedMirrorContent = home.currentMirrorContent;
        applyOutlineStyle(mirrorButton_, Palette::panelBackground(), Qt::white, kButtonCornerRadius);
    }
}

bool MirrorContentSelectSheet::eventFilter(QObject* watched, QEvent* event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool key = event->type() == QEvent::KeyPress;
    const int keyCode = key ? static_cast<QKeyEvent*>(event)->key() : 0;
    const bool activateKey = keyCode == Qt::Key_Return || keyCode == Qt::Key_Enter || keyCode == Qt::Key_Space;
    if (watched == rememberScreenView_ && (press || (key && activateKey))) {
        didTapRememberScreen();
        return true;
    }
    if (watched == allowListRowView_) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            const bool inside = event->type() == QEvent::Enter;
            setPicture(allowListGearIcon_, inside ? QStringLiteral("settings_hover") : QStringLiteral("settings_normal"));
            setPicture(allowListChevronView_, inside ? QStringLiteral("chevron_hover") : QStringLiteral("chevron_normal"));
            MirrorContentCell::setTextColor(allowListLabel_, inside ? Palette::accentCyan() : QColor(Qt::white));
        }
        if (press) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            if (!allowListToggle_->geometry().adjusted(-kToggleSlop, -kToggleSlop, kToggleSlop, kToggleSlop).contains(at))
                didTapAllowListRow();
            return true;
        }
        if (key && activateKey) {
            didTapAllowListRow();
            return true;
        }
    }
    if (watched == mirrorContentCollectionView_ && press) {
        // A click beside the tiles takes the highlight off the chosen one but keeps the choice.
        for (MirrorContentCell* cell : cells_)
            if (cell->borderColor() == Palette::accentCyan()) {
                cell->setBackgroundColor(Qt::transparent);
                cell->setBorderColor(Qt::transparent);
                MirrorContentCell::setTextColor(cell->cellText(), Qt::white);
                MirrorContentCell::setTextColor(cell->cellDescriptionText(), Qt::white);
            }
        return false;
    }
    if (key && cells_.contains(static_cast<MirrorContentCell*>(watched))) {
        // Arrow keys walk the tiles as they are laid out.
        const int index = cells_.indexOf(static_cast<MirrorContentCell*>(watched));
        int columns = 1;
        for (int i = 1; i < cells_.size() && cells_[i]->y() == cells_[0]->y(); ++i)
            columns = i + 1;
        int next = index;
        if (keyCode == Qt::Key_Left)
            next = index - 1;
        else if (keyCode == Qt::Key_Right)
            next = index + 1;
        else if (keyCode == Qt::Key_Up)
            next = index - columns;
        else if (keyCode == Qt::Key_Down)
            next = index + columns;
        if (next != index) {
            if (next >= 0 && next < cells_.size()) {
                cells_[next]->setFocus(Qt::OtherFocusReason);
                mirrorContentScrollView_->ensureWidgetVisible(cells_[next]);
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void MirrorContentSelectSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::windowBackground());
}

} // namespace lc
