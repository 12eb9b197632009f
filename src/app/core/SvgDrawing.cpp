#include "app/core/SvgDrawing.h"

#include <QPainter>
#include <QSvgRenderer>

#include <cstring>

namespace lc::SvgDrawing {

namespace {

constexpr char kMark[8] = {'L', 'C', 'I', 'M', 'G', '1', 0, 0};
constexpr QImage::Format kFormat = QImage::Format_ARGB32_Premultiplied;
constexpr qsizetype kHeader = sizeof kMark + 2 * sizeof(quint32);

} // namespace

QImage draw(const QByteArray& svg, const QSize& size)
{
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    const QSize target = size.isEmpty() ? renderer.defaultSize() : size;
    if (target.isEmpty())
        return {};
    QImage image(target, kFormat);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        renderer.render(&painter);
    }
    return image;
}

QByteArray kept(const QImage& drawing)
{
    const QImage image = drawing.convertToFormat(kFormat);
    QByteArray data(kMark, sizeof kMark);
    const quint32 size[2] = {static_cast<quint32>(image.width()), static_cast<quint32>(image.height())};
    data.append(reinterpret_cast<const char*>(size), sizeof size);
    const auto rowBytes = static_cast<qsizetype>(image.width()) * 4;
    for (int row = 0; row < image.height(); ++row)
        data.append(reinterpret_cast<const char*>(image.constScanLine(row)), rowBytes);
    return data;
}

QImage fromKept(QByteArrayView data, const QSize& size)
{
    const auto rowBytes = static_cast<qsizetype>(size.width()) * 4;
    if (data.size() != kHeader + rowBytes * size.height() || !data.startsWith(QByteArrayView(kMark, sizeof kMark)))
        return {};
    quint32 stored[2];
    std::memcpy(stored, data.data() + sizeof kMark, sizeof stored);
    if (stored[0] != static_cast<quint32>(size.width()) || stored[1] != static_cast<quint32>(size.height()))
        return {};
    QImage image(size, kFormat);
    for (int row = 0; row < size.height(); ++row)
        std::memcpy(image.scanLine(row), data.data() + kHeader + row * rowBytes, static_cast<std::size_t>(rowBytes));
    return image;
}

} // namespace lc::SvgDrawing
