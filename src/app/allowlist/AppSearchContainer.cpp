#include "app/allowlist/AppSearchContainer.h"

#include <QPainter>

namespace lc {

void AppSearchContainer::setBorderColor(const QColor& color)
{
    border_ = color;
    update();
}

void AppSearchContainer::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (onHoverChanged)
        onHoverChanged(true);
}

void AppSearchContainer::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (onHoverChanged)
        onHoverChanged(false);
}

void AppSearchContainer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QPen(border_, 1));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace lc
