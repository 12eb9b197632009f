#pragma once

// What a video file shows before it plays: its first picture, decoded with FFmpeg and turned as the
// recording's display matrix says (a phone video filmed upright comes out upright), and its length as
// the container tells it. Blocks the calling thread; any thread.

#include <QImage>
#include <QString>

#include <optional>

namespace lc {

struct VideoPreview {
    // Null when the file cannot be opened, has no video stream or no frame decodes.
    QImage firstFrame;
    // Milliseconds; none when the file cannot be opened or does not say.
    std::optional<double> lengthMs;
};

VideoPreview readVideoPreview(const QString& path);
// readVideoPreview(path).firstFrame.
QImage firstVideoFrame(const QString& path);

} // namespace lc
