#include "app/ui/BoardScreenSurface.h"

#include "platform/foundation/MainQueue.h"

#include <QPainter>
#include <QPointer>

#include <cmath>
#include <cstring>

namespace lc {

BoardScreenSurface::BoardScreenSurface(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

void BoardScreenSurface::present(const PixelBuffer& picture)
{
    if (!picture.isValid())
        return;
    {
        std::lock_guard lock(mutex_);
        pending_ = picture;
        if (updateQueued_)
            return;
        updateQueued_ = true;
    }
    MainQueue::runOrAsync([this, self = QPointer<BoardScreenSurface>(this)] {
        if (self)
            takePending();
    });
}

void BoardScreenSurface::takePending()
{
    const bool first = !current_.isValid();
    {
        std::lock_guard lock(mutex_);
        updateQueued_ = false;
        if (!pending_.isValid())
            return;
        current_ = std::move(pending_);
        pending_ = PixelBuffer();
    }
    currentDrawn_ = false;
    update();
    if (first) {
        emit firstPictureArrived();
        // Drawn now: the rest of a burst of the stream may be waiting to be decoded behind it.
        repaint();
    }
}

namespace {

size_t bytesOf(QSize pixels)
{
    return static_cast<size_t>(pixels.width()) * static_cast<size_t>(pixels.height()) * 4;
}

} // namespace

void BoardScreenSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The picture is drawn at most as large as the view. Memory of that size is made ready now, long before
    // the board's first picture comes: fresh pages cost the first draw several milliseconds otherwise.
    if (canvasAsked_ || width() <= 0 || height() <= 0)
        return;
    canvasAsked_ = true;
    const qreal ratio = devicePixelRatioF();
    const size_t size = bytesOf(QSize(static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio))));
    preparing_ = std::async(std::launch::async, [size] {
        Canvas canvas{std::make_unique_for_overwrite<uint8_t[]>(size), size};
        std::memset(canvas.bytes.get(), 0, size);
        return canvas;
    });
}

uint8_t* BoardScreenSurface::canvasFor(QSize pixels)
{
    const size_t needed = bytesOf(pixels);
    if (canvas_.size < needed && preparing_.valid())
        canvas_ = preparing_.get();
    if (canvas_.size < needed)
        canvas_ = Canvas{std::make_unique_for_overwrite<uint8_t[]>(needed), needed};
    return canvas_.bytes.get();
}

QRect BoardScreenSurface::pictureFrame() const
{
    if (!current_.isValid() || width() <= 0 || height() <= 0)
        return {};
    const double scale = std::min(static_cast<double>(width()) / current_.width(),
                                  static_cast<double>(height()) / current_.height());
    const int w = std::max(1, static_cast<int>(std::lround(current_.width() * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(current_.height() * scale)));
    return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

void BoardScreenSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect frame = pictureFrame();
    if (frame.isEmpty()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // Bars only where the picture is not.
    const QRegion bars = QRegion(rect()).subtracted(frame);
    for (const QRect& bar : bars)
        painter.fillRect(bar, Qt::black);
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(std::max(1, static_cast<int>(std::lround(frame.width() * ratio))),
                       std::max(1, static_cast<int>(std::lround(frame.height() * ratio))));
    if (image_.size() != pixels) {
        image_ = QImage();
        image_ = QImage(canvasFor(pixels), pixels.width(), pixels.height(), pixels.width() * 4, QImage::Format_RGB32);
        currentDrawn_ = false;
    }
    if (!currentDrawn_) {
        if (!scaler_.scaleToBGRX(current_, image_.bits(), static_cast<int>(image_.bytesPerLine()), pixels.width(),
                                 pixels.height()))
            image_.fill(Qt::black);
        currentDrawn_ = true;
        ++picturesDrawn_;
    }
    image_.setDevicePixelRatio(ratio);
    painter.drawImage(frame.topLeft(), image_);
}

} // namespace lc
