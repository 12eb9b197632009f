#pragma once

// What the control channel needs of the media registry (the embedded web server's map of served files),
// so that it can describe picked files to the board. Every member may be called from any thread.

#include <QImage>
#include <QString>

#include <optional>

namespace lc {

class MediaRegistry {
public:
    virtual ~MediaRegistry() = default;

    // The local file served under `servedURL`, if the user picked one.
    virtual std::optional<QString> localPath(const QString& servedURL) const = 0;
    // Serves `image` as a new screenshot and returns its URL, already protected for the board.
    virtual QString addScreenshot(const QImage& image) = 0;
    // The first frame of the video at `path`, or a stand-in picture when none can be read.
    virtual QImage videoThumbnail(const QString& path) = 0;
    // The length of the video at `path` in milliseconds, as its file tells it; none when it cannot be read.
    virtual std::optional<double> videoLengthMs(const QString& path) = 0;
};

} // namespace lc
