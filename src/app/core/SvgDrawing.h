#pragma once

// How the program draws its SVG pictures, and the file layout it keeps a drawing in: the same code for
// the drawings made while it runs (kept in the cache folder) and those made when it is built (built into
// the executable for its first window), so that both are the same pixels.

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace lc::SvgDrawing {

// The picture drawn at `size`, or at its natural size when `size` is empty; null when the SVG is unreadable.
QImage draw(const QByteArray& svg, const QSize& size);

// A drawing as it is kept: a mark, the width and the height, then the premultiplied ARGB pixels row after row.
QByteArray kept(const QImage& drawing);
// The kept drawing of `size`; null unless `data` is exactly that.
QImage fromKept(QByteArrayView data, const QSize& size);

} // namespace lc::SvgDrawing
