#include "app/allowlist/AllowListAddCell.h"

#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>

namespace lc {

QFont allowListFont(int pixels)
{
    QFont font;
    font.setPixelSize(pixels);
    return font;
}

void styleAllowListTile(QFrame* tile, bool hovered)
{
    tile->setStyleSheet(hovered ? QStringLiteral("QFrame#tile { background: #383C60; border: 1px solid #25FFFF; border-radius: 8px; }")
                                : QStringLiteral("QFrame#tile { background: #4B507A; border: 0px; border-radius: 8px; }"));
}

AllowListAddCell::AllowListAddCell(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("tile"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(8);
    addIconImageView_ = new QLabel(this);
    addIconImageView_->setFixedSize(40, 40);
    addIconImageView_->setPixmap(ImageAsset::pixmap(QStringLiteral("add"), QSize(40, 40)));
    addIconImageView_->setStyleSheet(QStringLiteral("background: transparent; border: 0px;"));
    addLabel_ = new QLabel(Localization::localized(QStringLiteral("AllowListAddButton")), this);
    addLabel_->setFont(allowListFont(12));
    addLabel_->setStyleSheet(QStringLiteral("color: white; background: transparent; border: 0px;"));
    layout->addWidget(addIconImageView_);
    layout->addWidget(addLabel_, 1);
    applyNormalStyle();
}

void AllowListAddCell::applyHoverStyle()
{
    hovered_ = true;
    styleAllowListTile(this, true);
}

void AllowListAddCell::applyNormalStyle()
{
    hovered_ = false;
    styleAllowListTile(this, false);
}

void AllowListAddCell::mousePressEvent(QMouseEvent* event)
{
    QFrame::mousePressEvent(event);
    if (onTap)
        onTap();
}

void AllowListAddCell::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter) {
        QFrame::keyPressEvent(event);
        return;
    }
    if (onTap)
        onTap();
}

void AllowListAddCell::focusInEvent(QFocusEvent* event)
{
    QFrame::focusInEvent(event);
    applyHoverStyle();
}

void AllowListAddCell::focusOutEvent(QFocusEvent* event)
{
    QFrame::focusOutEvent(event);
    if (!underMouse())
        applyNormalStyle();
}

void AllowListAddCell::enterEvent(QEnterEvent* event)
{
    QFrame::enterEvent(event);
    applyHoverStyle();
}

void AllowListAddCell::leaveEvent(QEvent* event)
{
    QFrame::leaveEvent(event);
    applyNormalStyle();
}

} // namespace lc
