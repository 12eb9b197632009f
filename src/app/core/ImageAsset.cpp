#include "app/core/ImageAsset.h"

#include "app/core/SvgDrawing.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PrivateFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QResource>
#include <QXmlStreamReader>

#include <algorithm>

namespace lc {

namespace {

// Asset names are words, digits and underscores; anything else could step outside the folder. Read by
// hand: a regular expression would load and compile the expression engine with the first picture.
bool isAssetName(const QString& name)
{
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
               || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
    });
}

// A PNG read as what it is named: left to find the format, Qt would first load every image-format plugin
// it has (and their libraries) to ask each of them.
QImage readPng(const QString& path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// The drawing of an SVG asset at a size, looked for where it may be kept, drawn only when it is nowhere:
// - built into the executable: the drawings the first window needs, made when the program was built, so
//   that a first start (an empty cache) neither loads the SVG reader nor draws;
// - in the cache folder, one file for each asset and size: drawing an SVG (and, for the first one,
//   starting the SVG reader and the painter) costs every start several milliseconds before the first
//   window shows; reading the pixels back costs a fraction of one, and less than decoding a PNG would. A
//   file is named by the asset, the size and a digest of the SVG, so a changed drawing is drawn anew; a
//   file that is not exactly the drawing its name says is drawn anew as well.
QImage builtInDrawing(const QString& name, const QSize& size)
{
    const QResource drawing(QStringLiteral(":/drawn/%1-%2x%3.argb").arg(name).arg(size.width()).arg(size.height()));
    if (!drawing.isValid())
        return {};
    return SvgDrawing::fromKept(drawing.uncompressedData(), size);
}

QImage drawn(const QString& name, const QByteArray& svg, const QSize& size)
{
    LC_LOG_DEBUG("[ImageAsset] drawing {} at {}x{}", name, size.width(), size.height());
    return SvgDrawing::draw(svg, size);
}

QImage cachedSvg(const QString& name, const QString& resource, const QSize& size)
{
    if (!size.isEmpty())
        if (QImage image = builtInDrawing(name, size); !image.isNull())
            return image;
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray svg = file.readAll();
    const QString cacheFolder = AppFolders::cache();
    if (size.isEmpty() || cacheFolder.isEmpty())
        return drawn(name, svg, size);

    const QString folder = cacheFolder + QStringLiteral("/images");
    const QString stem = QStringLiteral("%1-%2x%3-").arg(name).arg(size.width()).arg(size.height());
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(svg, QCryptographicHash::Sha256).toHex().left(32));
    const QString kept = stem + digest + QStringLiteral(".argb");
    const QString cached = folder + QLatin1Char('/') + kept;
    QFile stored(cached);
    if (stored.open(QIODevice::ReadOnly)) {
        const QImage image = SvgDrawing::fromKept(stored.readAll(), size);
        if (!image.isNull())
            return image;
        LC_LOG_WARN("[ImageAsset] drawing {} anew: its cached picture {} is unreadable", name, cached);
    }

    const QImage image = drawn(name, svg, size);
    if (image.isNull())
        return image;
    QString error;
    if (!PrivateFiles::makeFolder(folder, &error)
        || !PrivateFiles::writeAtomically(cached, SvgDrawing::kept(image), FileAccess::OwnerOnly, &error)) {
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

QSize ImageAsset::naturalSize(const QString& name)
{
    const QString resource = path(name);
    if (resource.endsWith(QLatin1String(".svg"))) {
        // The width and height of the outermost element, in pixels ("52" or "52px"), as the SVG reader
        // takes them; reading them costs a look at the first lines, drawing would start the SVG reader.
        QFile file(resource);
        if (file.open(QIODevice::ReadOnly)) {
            QXmlStreamReader reader(&file);
            if (reader.readNextStartElement() && reader.name() == QLatin1String("svg")) {
                const QXmlStreamAttributes attributes = reader.attributes();
                const auto pixels = [&attributes](QLatin1StringView attribute) {
                    QStringView text = attributes.value(attribute);
                    if (text.endsWith(QLatin1String("px")))
                        text.chop(2);
                    bool ok = false;
                    const int value = text.toInt(&ok);
                    return ok && value > 0 ? value : 0;
                };
                const QSize size(pixels(QLatin1StringView("width")), pixels(QLatin1StringView("height")));
                if (!size.isEmpty())
                    return size;
            }
        }
    }
    return resource.isEmpty() ? QSize() : image(name).size();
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
