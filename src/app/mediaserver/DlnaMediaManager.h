#pragma once

// The served media registry: the name under which the embedded web server offers each file the user
// picked and each picture made in memory (a cast request's preview, play-list thumbnails, a camera
// still), and the way back from that name to the file or the picture when the board asks for it.
// Names are 128 random bits, so a name cannot be guessed from another one or from the time. Every
// member is safe on any thread; both maps are read and written under one lock.
//
// For another window that casts a still: `WebServer::shared().ensureRunning()`, then
// `addScreenshot(image)` gives the URL to hand the board ("/screenshot/<name>.jpg", served as JPEG),
// or `addMedia(path, "image")` for a picture file. `removeAllMedia()` when the cast ends.

#include "app/channel/MediaRegistry.h"
#include "app/mediaserver/VideoThumbnail.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lc {

class DlnaMediaManager : public MediaRegistry {
public:
    static DlnaMediaManager& shared();

    // The server's base URL ending in "/", the empty text while it does not run.
    QString serverURL() const;

    // Registers `path` as "image" (exactly) or as a video, and returns its served name: the base URL,
    // "images/" or "videos/", 32 hexadecimal digits, "." and the file's extension.
    QString addMedia(const QString& path, const QString& type);
    // Registers `image` under "screenshot/<32 hex digits>.jpg" and returns the URL as the board is to
    // receive it (protected when the board asks for that); empty when the server does not run.
    QString addScreenshot(const QImage& image) override;
    std::optional<QString> localPath(const QString& servedURL) const override;
    // The first frame of the video, upright; the "film_play" picture when there is none. Decoded once
    // while the file stays as it was, until the registrations are cleared.
    QImage videoThumbnail(const QString& path) override;
    // The video's length as its file tells it; read with the thumbnail and kept as long.
    std::optional<double> videoLengthMs(const QString& path) override;
    // Forgets every file and picture: their names answer 404 from now on. The files of the last
    // registrations are remembered, unserved, for restoreMedia().
    void removeAllMedia();
    // Serves again, under their old names, the files that the last removeAllMedia() withdrew and that
    // `servedNames` name (the list a reconnection restores); other names change nothing. The number of
    // files served again.
    int restoreMedia(const QStringList& servedNames);

    // The server's side: what a request path names. Paths are compared exactly.
    std::optional<QString> filePathForRequest(const QString& requestPath) const;
    std::optional<QImage> pictureForRequest(const QString& requestPath) const;
    // The JPEG answered for a picture file or an in-memory picture registered under `requestPath`:
    // encoded on the first request and kept as long as the registration, so that every later request
    // sends the same bytes at once. Null when nothing is registered there or it cannot be encoded.
    std::shared_ptr<const std::string> jpegForRequest(const QString& requestPath);

    int servedCount() const;

private:
    DlnaMediaManager() = default;
    static QString randomName();
    // The file's first frame and length, read once while the file stays as it was.
    VideoPreview videoPreview(const QString& path);

    struct PreparedJpeg;
    struct Thumbnail {
        qint64 size = -1;
        QDateTime modified;
        VideoPreview preview;
    };

    mutable std::mutex lock_;
    QHash<QString, QString> mediaList_; // request path -> local file
    QHash<QString, QString> withdrawn_; // the same, as removeAllMedia() last found it; not served
    QHash<QString, QImage> imageList_;  // request path -> picture
    QHash<QString, std::shared_ptr<PreparedJpeg>> jpegs_; // request path -> its JPEG, once asked for
    QHash<QString, Thumbnail> thumbnails_;                // local video file -> its first frame and length
    // The board's protection choice as last read on the main thread; play lists are built off it.
    std::atomic<qint64> compatCode_{0};
};

} // namespace lc
