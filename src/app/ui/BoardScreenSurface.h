#pragma once

// Where the board's screen is shown: the latest decoded picture, fitted into the view with its aspect
// ratio kept (black bars around it), redrawn as soon as a new one arrives. The picture is held as the
// decoder gave it (no copy); painting converts and scales it in one pass straight into the image the
// view draws. Pictures may be handed in from any thread: only the newest waits, so a slow screen drops
// pictures instead of queueing them.

#include "platform/media/PixelBuffer.h"
#include "platform/media/PictureScaler.h"

#include <QImage>
#include <QWidget>

#include <mutex>

namespace lc {

class BoardScreenSurface : public QWidget {
    Q_OBJECT
public:
    explicit BoardScreenSurface(QWidget* parent = nullptr);

    // Any thread.
    void present(const PixelBuffer& picture);

    // Main thread: the picture shown now (invalid before the first) and how many were drawn.
    const PixelBuffer& currentPicture() const { return current_; }
    qint64 picturesDrawn() const { return picturesDrawn_; }
    // The part of the view the picture covers now (empty before the first picture).
    QRect pictureFrame() const;

signals:
    // Main thread, once: the first picture has come and is about to be drawn.
    void firstPictureArrived();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void takePending();

    std::mutex mutex_;
    PixelBuffer pending_;  // guarded by mutex_
    bool updateQueued_ = false; // guarded by mutex_
    PixelBuffer current_;
    bool currentDrawn_ = false;
    QImage image_;
    PictureScaler scaler_;
    qint64 picturesDrawn_ = 0;
};

} // namespace lc
