#include "app/update/RotatingImageView.h"

#include "app/core/ImageAsset.h"

#include <QPainter>

namespace lc {

RotatingImageView::RotatingImageView(const QString& imageName, QWidget* parent) : QWidget(parent), imageName_(imageName)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void RotatingImageView::startRotationAnimation()
{
    // Already turning: left as it is.
    if (timer_.isActive())
        return;
    timer_.start(kStep, true, [this] {
        angle_ -= 360.0 * static_cast<double>(kStep.count()) / static_cast<double>(kTurn.count());
        if (angle_ <= -360.0)
            angle_ += 360.0;
        if (isVisible())
            update();
    });
}

void RotatingImageView::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    if (picture_.isNull() || picture_.size() != size() * ratio) {
        picture_ = QPixmap::fromImage(ImageAsset::image(imageName_, size() * ratio));
        picture_.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(width() / 2.0, height() / 2.0);
    // Screen y points down: a negative angle turns anticlockwise as seen.
    painter.rotate(angle_);
    painter.drawPixmap(QPointF(-width() / 2.0, -height() / 2.0), picture_);
}

} // namespace lc
