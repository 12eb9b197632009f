#pragma once

// The first picture of a video file, decoded with FFmpeg and turned as the recording's display matrix
// says, so that a phone video filmed upright comes out upright. Blocks the calling thread; any thread.

#include <QImage>
#include <QString>

namespace lc {

// A null image when the file cannot be opened, has no video stream or no frame decodes.
QImage firstVideoFrame(const QString& path);

} // namespace lc
