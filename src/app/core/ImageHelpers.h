#pragma once

// Pictures to files and data: screenshots saved as PNG, images boxed for messages, JPEG for the web server.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace lc {

enum class WriteOption {
    Atomic,             // replace the file as a whole, or leave the old one
    WithoutOverwriting, // fail when a file of that name exists
};

// Writes `image` as PNG; false (and an error in the log) when nothing was written.
bool pngWrite(const QImage& image, const QString& filePath, WriteOption option);
// The image fitted into `size` without distortion, centred, the margins transparent.
QImage resized(const QImage& image, const QSize& size);
// JPEG data at a compression factor from 0 (smallest) to 1 (best); nothing when encoding fails.
std::optional<QByteArray> jpegData(const QImage& image, double compressionFactor);

} // namespace lc
