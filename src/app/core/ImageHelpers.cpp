#include "app/core/ImageHelpers.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/PrivateFiles.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace lc {

namespace {

std::optional<QByteArray> encode(const QImage& image, const char* format, int quality)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality) || data.isEmpty())
        return std::nullopt;
    return data;
}

} // namespace

bool pngWrite(const QImage& image, const QString& filePath, WriteOption option)
{
    const std::optional<QByteArray> png = encode(image, "PNG", -1);
    if (!png)
        return false;

    // Pictures are the user's documents: readable as the umask allows, never executable.
    QString error;
    if (option == WriteOption::Atomic) {
        if (PrivateFiles::writeAtomically(filePath, *png, FileAccess::UserDocument, &error))
            return true;
    } else {
        QFile file(filePath);
        if (PrivateFiles::createNew(file, FileAccess::UserDocument)) {
            if (file.write(*png) == png->size() && file.flush())
                return true;
            error = file.errorString();
            file.remove(); // never leave half a picture behind
        } else {
            error = file.errorString();
        }
    }
    LC_LOG_ERROR("[ImageHelpers] pngWrite error : {}", error);
    return false;
}

QImage resized(const QImage& image, const QSize& size)
{
    QImage boxed(size.expandedTo(QSize(0, 0)), QImage::Format_ARGB32_Premultiplied);
    boxed.fill(Qt::transparent);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0 || boxed.isNull())
        return boxed;
    const double scale = std::min(static_cast<double>(size.width()) / image.width(),
                                  static_cast<double>(size.height()) / image.height());
    const QSizeF drawn(image.width() * scale, image.height() * scale);
    const QRectF target(QPointF((size.width() - drawn.width()) * 0.5, (size.height() - drawn.height()) * 0.5), drawn);
    QPainter painter(&boxed);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(target, image);
    return boxed;
}

std::optional<QByteArray> jpegData(const QImage& image, double compressionFactor)
{
    const int quality = static_cast<int>(std::lround(std::clamp(compressionFactor, 0.0, 1.0) * 100));
    return encode(image, "JPEG", quality);
}

} // namespace lc
