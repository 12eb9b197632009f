#include "app/core/ImageAsset.h"

#include "platform/foundation/Log.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace lc {

namespace {

// Asset names are words, digits and underscores; anything else could step outside the folder.
bool isAssetName(const QString& name)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_]+")));
    return pattern.match(name).hasMatch();
}

QImage renderSvg(const QString& path, const QSize& size)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    const QSize target = size.isEmpty() ? renderer.defaultSize() : size;
    if (target.isEmpty())
        return {};
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

} // namespace

QString ImageAsset::path(const QString& name)
{
    if (!isAssetName(name))
        return {};
    for (const char* suffix : {".svg", ".png"}) {
        const QString candidate = QStringLiteral(":/images/") + name + QLatin1String(suffix);
        if (QFile::exists(candidate))
            return candidate;
    }
    return {};
}

QImage ImageAsset::image(const QString& name, const QSize& size)
{
    const QString resource = path(name);
    if (resource.isEmpty()) {
        LC_LOG_WARN("[ImageAsset] no image named {}", name);
        return {};
    }
    QImage image;
    if (resource.endsWith(QLatin1String(".svg"))) {
        image = renderSvg(resource, size);
    } else {
        // Read as what it is named: left to find the format, Qt would first load every image-format
        // plugin it has (and their libraries) to ask each of them.
        QImageReader reader(resource, "png");
        reader.setAutoDetectImageFormat(false);
        image = reader.read();
        if (!image.isNull() && !size.isEmpty() && image.size() != size)
            image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (image.isNull())
        LC_LOG_WARN("[ImageAsset] cannot read {}", resource);
    return image;
}

QPixmap ImageAsset::pixmap(const QString& name, const QSize& size)
{
    // Drawn for the sharpest screen: a scale-2 screen gets twice the pixels at the same size on screen.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    if (ratio <= 1.0)
        return QPixmap::fromImage(image(name, size));
    QSize logical = size;
    if (logical.isEmpty())
        logical = image(name).size();
    QPixmap sharp = QPixmap::fromImage(image(name, logical * ratio));
    sharp.setDevicePixelRatio(ratio);
    return sharp;
}

} // namespace lc
