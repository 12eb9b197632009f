#include "app/ui/ProgressSpinner.h"

#include <QPainter>

namespace lc {

ProgressSpinner::ProgressSpinner(QWidget* parent) : QWidget(parent) {}

void ProgressSpinner::startAnimation()
{
    timer_.start(kStep, true, [this] {
        angle_ = (angle_ + kStepDegrees) % 360;
        if (isVisible())
            update();
    });
}

void ProgressSpinner::stopAnimation()
{
    timer_.stop();
}

void ProgressSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = std::max<qreal>(2, width() / 8.0);
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    painter.setPen(QPen(QColor(255, 255, 255, 50), pen));
    painter.drawEllipse(box);
    painter.setPen(QPen(QColor(255, 255, 255, 220), pen, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(box, -angle_ * 16, 100 * 16);
}

} // namespace lc
