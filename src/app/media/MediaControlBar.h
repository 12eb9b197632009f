#pragma once

// The dark strip at the bottom of the video cast window: a play/stop toggle, the position as text, a
// position slider and the video's length as text. The bar only lays them out and reports clicks of the
// play button; its owner fills in the values (milliseconds on the slider) from the board's reports and
// turns the slider's moves into commands. Main thread.

#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;

namespace lc {

class MediaControlBarDelegate {
public:
    virtual ~MediaControlBarDelegate() = default;
    // The play button's state after the click: on (playing shown as "stop") or off.
    virtual void didSelectPlay(bool on) = 0;
};

class MediaControlBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 523;
    static constexpr int kHeight = 60;

    explicit MediaControlBar(QWidget* parent = nullptr);

    QPushButton* playButton() const { return playButton_; }
    QLabel* currentTime() const { return currentTime_; }
    QSlider* slider() const { return slider_; }
    QLabel* durationTime() const { return durationTime_; }
    // Sets the button's state without a click (the board's report); the image follows.
    void setPlaying(bool on);

    MediaControlBarDelegate* delegate = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void didSelectPlay();
    void showPlayImage();
    QLabel* makeTimeText();

    QPushButton* playButton_;
    QLabel* currentTime_;
    QSlider* slider_;
    QLabel* durationTime_;
};

} // namespace lc
