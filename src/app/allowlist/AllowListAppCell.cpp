#include "app/allowlist/AllowListAppCell.h"

#include "app/allowlist/AllowListAddCell.h"
#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>

namespace lc {
namespace {

constexpr int kInset = 8;
constexpr int kIconSize = 40;
constexpr int kCancelSize = 20;

} // namespace

AllowListAppCell::AllowListAppCell(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("tile"));
    appIconView_ = new QLabel(this);
    appIconView_->setStyleSheet(QStringLiteral("background: transparent; border: 0px;"));
    appIconView_->setAlignment(Qt::AlignCenter);
    cancelButton_ = new QPushButton(this);
    cancelButton_->setFlat(true);
    cancelButton_->setIcon(QIcon(ImageAsset::pixmap(QStringLiteral("cancel_normal"), QSize(kCancelSize, kCancelSize))));
    cancelButton_->setIconSize(QSize(kCancelSize, kCancelSize));
    cancelButton_->setStyleSheet(QStringLiteral("QPushButton { border: 0px; background: transparent; }"
                                                "QPushButton:focus { border: 1px solid #25FFFF; border-radius: 3px; }"));
    cancelButton_->setCursor(Qt::PointingHandCursor);
    cancelButton_->setToolTip(Localization::localized(QStringLiteral("AllowListRemoveToolTip")));
    // Reached with Tab, the tile looks as under the pointer, so that the remove button shows.
    cancelButton_->installEventFilter(this);
    // Invisible but still there: the name never runs under it.
    auto* opacity = new QGraphicsOpacityEffect(cancelButton_);
    opacity->setOpacity(0.0);
    cancelButton_->setGraphicsEffect(opacity);
    connect(cancelButton_, &QPushButton::clicked, this, [this] {
        if (onRemove)
            onRemove();
    });
    appNameLabel_ = new QLabel(this);
    appNameLabel_->setFont(allowListFont(12));
    appNameLabel_->setStyleSheet(QStringLiteral("color: white; background: transparent; border: 0px;"));
    applyNormalStyle();
}

void AllowListAppCell::configure(const QString& name, const std::optional<QPixmap>& icon, bool isAvailable)
{
    name_ = name;
    available_ = isAvailable;
    appIconView_->setPixmap(icon ? icon->scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation) : QPixmap());
    appNameLabel_->setStyleSheet(isAvailable
                                     ? QStringLiteral("color: white; background: transparent; border: 0px;")
                                     : QStringLiteral("color: #A0A4C8; background: transparent; border: 0px;"));
    // The tile is narrow: the whole name, and why a name is dimmed, show on hover.
    setToolTip(isAvailable ? name : name + QStringLiteral("\n") + Localization::localized(QStringLiteral("AllowListUnavailableDescription")));
    updateName();
}

void AllowListAppCell::applyHoverStyle()
{
    hovered_ = true;
    styleAllowListTile(this, true);
    static_cast<QGraphicsOpacityEffect*>(cancelButton_->graphicsEffect())->setOpacity(1.0);
    updateName();
}

void AllowListAppCell::applyNormalStyle()
{
    hovered_ = false;
    styleAllowListTile(this, false);
    static_cast<QGraphicsOpacityEffect*>(cancelButton_->graphicsEffect())->setOpacity(0.0);
    updateName();
}

void AllowListAppCell::enterEvent(QEnterEvent* event)
{
    QFrame::enterEvent(event);
    applyHoverStyle();
}

void AllowListAppCell::leaveEvent(QEvent* event)
{
    QFrame::leaveEvent(event);
    applyNormalStyle();
}

bool AllowListAppCell::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == cancelButton_ && event->type() == QEvent::FocusIn)
        applyHoverStyle();
    else if (watched == cancelButton_ && event->type() == QEvent::FocusOut && !underMouse())
        applyNormalStyle();
    return QFrame::eventFilter(watched, event);
}

void AllowListAppCell::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    updateName();
}

void AllowListAppCell::updateName()
{
    const int h = height();
    appIconView_->setGeometry(kInset, (h - kIconSize) / 2, kIconSize, kIconSize);
    cancelButton_->setGeometry(width() - kInset - kCancelSize, (h - kCancelSize) / 2, kCancelSize, kCancelSize);
    const int left = kInset + kIconSize + kInset;
    // On hover the name ends before the remove button; else before the tile's edge.
    const int right = hovered_ ? cancelButton_->x() - kInset : width() - kInset;
    const int lineHeight = appNameLabel_->fontMetrics().height();
    appNameLabel_->setGeometry(left, (h - lineHeight) / 2, std::max(0, right - left), lineHeight);
    QString text = name_;
    if (!available_)
        text += QStringLiteral(" ") + Localization::localized(QStringLiteral("AllowListUnavailableName"));
    appNameLabel_->setText(appNameLabel_->fontMetrics().elidedText(text, Qt::ElideRight, appNameLabel_->width()));
}

} // namespace lc
