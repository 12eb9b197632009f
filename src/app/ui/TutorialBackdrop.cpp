#include "app/ui/TutorialBackdrop.h"

#include "app/ui/Palette.h"

#include <QPainter>
#include <QPen>

namespace lc {

QPixmap tutorialBackdrop(const QPixmap& picture, QSize size, qreal ratio, const QList<QRectF>& frames, qreal radius)
{
    if (size.isEmpty())
        return {};
    QPixmap backdrop(size * ratio);
    backdrop.setDevicePixelRatio(ratio);
    backdrop.fill(Qt::transparent);
    QPainter painter(&backdrop);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRectF(QPointF(0, 0), QSizeF(size)), picture, QRectF(picture.rect()));
    painter.setPen(QPen(Palette::accentCyan(), 1.5, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    for (const QRectF& frame : frames)
        painter.drawRoundedRect(frame, radius, radius);
    return backdrop;
}

} // namespace lc
