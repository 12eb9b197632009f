#pragma once

// The media cast window for videos: the first frame as the preview, and the control bar that mirrors
// and steers the board's player. The board reports its state ("mediaPlaybackStatus",
// "mediaPlaybackTime"); the bar shows it, and the user's play button and slider go back as "pauseMedia",
// "resumeMedia", "playMedia" and "seekMedia". Holding the slider pauses the board and keeps its reports
// off the slider until the release seeks. Main thread.

#include "app/media/MediaControlBar.h"
#include "app/media/MediaShareViewController.h"

namespace lc {

class VideoMediaShareViewController : public MediaShareViewController, public MediaControlBarDelegate {
    Q_OBJECT
public:
    explicit VideoMediaShareViewController(QWidget* parent = nullptr);

    // Opened from a camera still: the list goes out at once, without a cast request.
    bool isFromScreenshot = false;

    void didSelectPlay(bool on) override;
    // Shows `timeMs` (and `durationMs` unless it is 0) on the bar; both in milliseconds.
    void setControlBar(double timeMs, double durationMs);
    void sliderPressed();
    void sliderReleased();

    MediaControlBar* controlBar() const { return controlBar_; }
    bool isPlaying() const { return isPlaying_; }
    double duration() const { return duration_; }
    bool isSliderDragging() const { return isSliderDragging_; }

protected:
    QImage previewOf(const QString& path) override;
    // Also the file's own length on the bar, until the board reports the one it plays.
    void showEntry(const QString& path) override;
    QImage requestPreview() const override;
    void handle(const QVariantMap& message) override;
    void buildKind() override;
    bool skipsCastRequest() const override { return isFromScreenshot; }
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutBar();
    // setControlBar's showing part, on the main thread.
    void showOnBar(double timeMs, double durationMs);
    void handleStatus(const QVariantMap& message);

    MediaControlBar* controlBar_;
    double duration_ = 0;
    bool isPlaying_ = true;
    bool isSliderDragging_ = false;
};

} // namespace lc
