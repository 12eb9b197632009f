#pragma once

// The cover of the moderator's client list while this computer is not in the board's foreground: a
// blurred picture that swallows every press, with one button that brings this computer to the front.

#include <QWidget>

class QLabel;

namespace lc {

class PaddingButton;

class BlurOverlayViewDelegate {
public:
    virtual ~BlurOverlayViewDelegate() = default;
    virtual void didForegroundClick() = 0;
};

class BlurOverlayView : public QWidget {
    Q_OBJECT
public:
    explicit BlurOverlayView(QWidget* parent = nullptr);

    BlurOverlayViewDelegate* delegate = nullptr;
    PaddingButton* foregroundButton() const { return foregroundButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Presses outside the button reach nothing below the cover.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    PaddingButton* foregroundButton_;
};

} // namespace lc
