#pragma once

// Where the board's screen is shown: the latest decoded picture, fitted into the view with its aspect
// ratio kept (black bars around it), redrawn as soon as a new one arrives. The picture is held as the
// decoder gave it (no copy); painting converts and scales it in one pass straight into the image the
// view draws. Pictures may be handed in from any thread: only the newest waits, so a slow screen drops
// pictures instead of queueing them. The memory the picture is drawn into is made ready on a thread of its
// own when the view first gets its size, so that the first picture does not wait for the system to hand
// it out page by page.

#include "platform/media/PixelBuffer.h"
#include "platform/media/PictureScaler.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <future>
#include <memory>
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
    void resizeEvent(QResizeEvent* event) override;

private:
    // Memory for the drawn picture: `size` bytes (the first canvas has had every page touched).
    struct Canvas {
        std::unique_ptr<uint8_t[]> bytes;
        size_t size = 0;
    };
    void takePending();
    // Where a picture of `pixels` is drawn: the canvas, grown if it is too small.
    uint8_t* canvasFor(QSize pixels);

    std::mutex mutex_;
    PixelBuffer pending_;  // guarded by mutex_
    bool updateQueued_ = false; // guarded by mutex_
    PixelBuffer current_;
    bool currentDrawn_ = false;
    Canvas canvas_;
    // The first canvas, being made on its own thread (invalid once taken or when none was asked for).
    std::future<Canvas> preparing_;
    bool canvasAsked_ = false;
    QImage image_; // drawn in canvas_
    PictureScaler scaler_;
    qint64 picturesDrawn_ = 0;
};

} // namespace lc
