#include "app/ui/DropDown.h"

#include "app/core/ImageAsset.h"

#include <QGuiApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace lc {

DropDown::DropDown(QString arrow, QSize arrowSize, QWidget* parent)
    : QComboBox(parent), arrowName_(std::move(arrow)), arrowSize_(arrowSize)
{
}

void DropDown::paintEvent(QPaintEvent* event)
{
    QComboBox::paintEvent(event);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Where the style sheet's arrow goes: the middle of the drop-down part, which moves with the frame's
    // width (the focus ring is wider).
    const QRect dropDown = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    const QRect place = QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, arrowSize_, dropDown);
    // A picture drawn for the sharpest screen, as an icon of the SVG would be: its pixels one to one.
    const qreal ratio = qGuiApp->devicePixelRatio();
    if (arrow_.isNull() || !qFuzzyCompare(arrow_.devicePixelRatio(), ratio))
        arrow_ = ImageAsset::pixmap(arrowName_, arrowSize_);
    QPainter painter(this);
    painter.drawPixmap(place, arrow_);
}

} // namespace lc
