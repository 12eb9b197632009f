#pragma once

// The backdrop of a first-use tutorial: its picture stretched over the whole window, with dashed frames
// around the places the tutorial's texts talk about drawn into it.

#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QSize>

namespace lc {

// `picture` scaled to `size` (screen-independent pixels, drawn at `ratio` device pixels each) with a
// dashed accent frame of corner radius `radius` around each of `frames`.
QPixmap tutorialBackdrop(const QPixmap& picture, QSize size, qreal ratio, const QList<QRectF>& frames, qreal radius);

} // namespace lc
