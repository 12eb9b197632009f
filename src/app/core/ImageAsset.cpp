#include "app/core/ImageAsset.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PrivateFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <cstring>

namespace lc {

namespace {

// Asset names are words, digits and underscores; anything else could step outside the folder.
bool isAssetName(const QString& name)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_]+")));
    return pattern.match(name).hasMatch();
}

QImage renderSvg(const QByteArray& svg, const QSize& size)
{
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    const QSize target = size.isEmpty() ? renderer.defaultSize() : size;
    if (target.isEmpty())
        return {};
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        renderer.render(&painter);
    }
    return image;
}

// A PNG read as what it is named: left to find the format, Qt would first load every image-format plugin
// it has (and their libraries) to ask each of them.
QImage readPng(const QString& path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// Drawings of the SVG assets are kept in the cache folder, one file for each asset and size: drawing an
// SVG (and, for the first one, starting the SVG reader and the painter) costs every start several
// milliseconds before the first window shows; reading the pixels back costs a fraction of one, and less
// than decoding a PNG would. A file is named by the asset, the size and a digest of the SVG, so a changed
// drawing is drawn anew; it holds a mark, the width and the height, then the premultiplied ARGB pixels
// row after row. A file that is not exactly that for the size its name says is drawn anew as well.
constexpr char kCachedMark[8] = {'L', 'C', 'I', 'M', 'G', '1', 0, 0};
constexpr QImage::Format kCachedFormat = QImage::Format_ARGB32_Premultiplied;

QByteArray cachedPixels(const QImage& drawn)
{
    const QImage image = drawn.convertToFormat(kCachedFormat);
    QByteArray data(kCachedMark, sizeof kCachedMark);
    const quint32 size[2] = {static_cast<quint32>(image.width()), static_cast<quint32>(image.height())};
    data.append(reinterpret_cast<const char*>(size), sizeof size);
    const auto rowBytes = static_cast<qsizetype>(image.width()) * 4;
    for (int row = 0; row < image.height(); ++row)
        data.append(reinterpret_cast<const char*>(image.constScanLine(row)), rowBytes);
    return data;
}

QImage fromCachedPixels(const QByteArray& data, const QSize& size)
{
    const auto rowBytes = static_cast<qsizetype>(size.width()) * 4;
    const qsizetype header = sizeof kCachedMark + 2 * sizeof(quint32);
    if (data.size() != header + rowBytes * size.height() || !data.startsWith(QByteArray(kCachedMark, sizeof kCachedMark)))
        return {};
    quint32 stored[2];
    std::memcpy(stored, data.constData() + sizeof kCachedMark, sizeof stored);
    if (stored[0] != static_cast<quint32>(size.width()) || stored[1] != static_cast<quint32>(size.height()))
        return {};
    QImage image(size, kCachedFormat);
    for (int row = 0; row < size.height(); ++row)
        std::memcpy(image.scanLine(row), data.constData() + header + row * rowBytes, static_cast<std::size_t>(rowBytes));
    return image;
}

QImage cachedSvg(const QString& name, const QString& resource, const QSize& size)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray svg = file.readAll();
    const QString cacheFolder = AppFolders::cache();
    if (size.isEmpty() || cacheFolder.isEmpty())
        return renderSvg(svg, size);

    const QString folder = cacheFolder + QStringLiteral("/images");
    const QString stem = QStringLiteral("%1-%2x%3-").arg(name).arg(size.width()).arg(size.height());
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(svg, QCryptographicHash::Sha256).toHex().left(32));
    const QString kept = stem + digest + QStringLiteral(".argb");
    const QString cached = folder + QLatin1Char('/') + kept;
    QFile stored(cached);
    if (stored.open(QIODevice::ReadOnly)) {
        const QImage image = fromCachedPixels(stored.readAll(), size);
        if (!image.isNull())
            return image;
        LC_LOG_WARN("[ImageAsset] drawing {} anew: its cached picture {} is unreadable", name, cached);
    }

    const QImage image = renderSvg(svg, size);
    if (image.isNull())
        return image;
    QString error;
    if (!PrivateFiles::makeFolder(folder, &error)
        || !PrivateFiles::writeAtomically(cached, cachedPixels(image), FileAccess::OwnerOnly, &error)) {
        LC_LOG_WARN("[ImageAsset] cannot keep the drawing of {} in {}: {}", name, folder, error);
        return image;
    }
    // The drawings of earlier versions of the same asset at this size (names of other assets and sizes
    // differ before the digest: asset names have no '-').
    const QDir dir(folder);
    for (const QString& entry : dir.entryList({}, QDir::Files | QDir::Hidden))
        if (entry.startsWith(stem) && entry.endsWith(QLatin1String(".argb")) && entry != kept)
            QFile::remove(dir.filePath(entry));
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
        image = cachedSvg(name, resource, size);
    } else {
        image = readPng(resource);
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
