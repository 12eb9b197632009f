#pragma once

// The small rounded bar that floats over the screen during a cast: the sharing label at its left and
// four buttons, stop, extend, annotation pen and screenshot. While the user annotates, its owner
// shows the pen-colour strip in place of the label and the first two buttons. The bar knows nothing
// of the cast: it reports clicks and drags to its delegate, and shows or hides its buttons when its
// owner collapses (32 wide) or expands (235 wide) it. It never moves itself; the owner places it,
// and moveClamped() gives the owner the place a drag leads to.
//
// Keyboard: the buttons take the focus in reading order and Return or Space clicks them.

#include <QPoint>
#include <QPointF>
#include <QWidget>

#include <optional>

class QPushButton;

namespace lc {

class AnnotationColorFloatingBar;
class ScreenViewSharingBar;

class ScreenViewFloatingBarDelegate {
public:
    virtual ~ScreenViewFloatingBarDelegate() = default;
    virtual void floatingBarDidClickScreenshot() = 0;
    virtual void floatingBarDidClickAnnotation() = 0;
    virtual void floatingBarDidClickExtend() = 0;
    virtual void floatingBarDidClickStop() = 0;
    // The pointer's movement since the last press or drag event, in screen pixels of Qt's
    // coordinates: dx to the right, dy downwards.
    virtual void floatingBarDidDrag(double dx, double dy) = 0;
};

class ScreenViewFloatingBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 32;
    static constexpr int kCollapsedWidth = 32;
    static constexpr int kExpandedWidth = 235;
    static constexpr int kSharingBarExpandWidth = 127;
    static constexpr int kSharingBarWidth = 24;
    static constexpr int kColorBarWidth = 175;
    static constexpr int kButtonSide = 24;
    static constexpr int kInset = 4;
    static constexpr double kCornerRadius = 16.0;

    // Takes the screenshot image and the enabled states of the screenshot and pen buttons from the
    // state store and the board's abilities once, now; later changes are the owner's.
    explicit ScreenViewFloatingBar(QWidget* parent = nullptr);

    void setDelegate(ScreenViewFloatingBarDelegate* delegate) { delegate_ = delegate; }
    ScreenViewFloatingBarDelegate* delegate() const { return delegate_; }

    // The owner changes these directly: images, enabled and hidden states, the colour bar's delegate
    // and its undo button's alpha.
    QPushButton* screenshotButton() const { return screenshotButton_; }
    QPushButton* annotationModeButton() const { return annotationModeButton_; }
    QPushButton* extendModeButton() const { return extendModeButton_; }
    QPushButton* stopButton() const { return stopButton_; }
    ScreenViewSharingBar* screenViewSharingBar() const { return screenViewSharingBar_; }
    AnnotationColorFloatingBar* annotationColorFloatingBar() const { return annotationColorFloatingBar_; }

    // Hides the four buttons and narrows the sharing label to 24 (true), or shows them and widens it to
    // 127 (false). The bar's own width is the owner's: 32 collapsed, 235 expanded.
    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return collapsed_; }
    // The sharing label's width now (127 expanded, 24 collapsed).
    int sharingBarWidth() const;

    // Swaps an image of one of the buttons ("floatingtool_screenshot_press", "floatingtool_pen_selected_normal",
    // ...), keeping its size.
    static void setButtonImage(QPushButton* button, const QString& imageName);

    // The button actions: each tells the delegate, when there is one.
    void screenshotClick();
    void annotationModeClick();
    void extendModeClick();
    void stopClick();

    // A drag is under way: a press in the bar not yet released.
    bool isMouseDone() const { return isMouseDone_; }
    std::optional<QPointF> lastPoint() const { return lastPoint_; }

    // Where the bar goes when dragged by (dx, dy) from `position` (its top-left in a view of
    // `viewSize`): it stays inside the view vertically, and horizontally far enough in that a bar of
    // the expanded width fits, whatever its width now. Left-to-right layouts; right-to-left ones
    // mirror dx and allow half the expanded width past the centre.
    static QPoint moveClamped(QPoint position, double dx, double dy, QSize viewSize, bool rightToLeft = false);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layoutChildren();

    QPushButton* screenshotButton_;
    QPushButton* annotationModeButton_;
    QPushButton* extendModeButton_;
    QPushButton* stopButton_;
    ScreenViewSharingBar* screenViewSharingBar_;
    AnnotationColorFloatingBar* annotationColorFloatingBar_;
    ScreenViewFloatingBarDelegate* delegate_ = nullptr;
    bool isMouseDone_ = false;
    std::optional<QPointF> lastPoint_;
    bool collapsed_ = false;
};

} // namespace lc
