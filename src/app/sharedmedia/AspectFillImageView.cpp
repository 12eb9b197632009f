#include "app/sharedmedia/AspectFillImageView.h"

#include <QPainter>
#include <QPainterPath>

namespace lc {

AspectFillImageView::AspectFillImageView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AspectFillImageView::setImage(const QImage& image)
{
    image_ = image;
    update();
}

void AspectFillImageView::paintEvent(QPaintEvent*)
{
    if (image_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.setClipPath(clip);
    // Fill the square and crop what reaches past it, keeping the picture's proportions.
    const QSizeF fill = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    const QRectF target((width() - fill.width()) / 2, (height() - fill.height()) / 2, fill.width(), fill.height());
    painter.drawImage(target, image_);
}

} // namespace lc
