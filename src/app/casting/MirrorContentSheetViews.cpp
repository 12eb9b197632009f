// The chooser's views: how they are made and laid out, and how they take the pointer and the keys.

#include "app/casting/MirrorContentSelectSheet.h"

#include "app/castkit/ImageButton.h"
#include "app/casting/MirrorContentCell.h"
#include "app/casting/MirrorContentSheetParts.h"
#include "app/core/HomeManger.h"
#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/core/SettingsKeys.h"
#include "app/ui/ButtonStyles.h"
#include "app/ui/Palette.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>

namespace lc {

namespace mirrorsheet {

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
    // The picture at the label's size, with the pixels of the sharpest screen (its own pixel ratio).
    label->setPixmap(ImageAsset::pixmap(name, label->size()));
    label->setProperty("imageName", name);
}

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

} // namespace mirrorsheet

using namespace mirrorsheet;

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
