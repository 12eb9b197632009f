#pragma once

// The first-use overlay of the board view: over the whole window, title bar and tool bar included, it
// points at the three tool-bar buttons (touch, annotation, screenshot) with an icon, an arrow down and
// a line of white text each, on a fixed 1200 x 729 background picture at the top left. A click (or
// Return, Space, Escape) tells the delegate; the window hides the overlay and remembers it was seen.

#include <QRect>
#include <QWidget>

#include <array>

namespace lc {

class TutorialViewDelegate;

class SyncTutorialView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kBackgroundSize{1200, 729};
    static constexpr QSize kIconSize{30, 23};
    static constexpr int kIconTop = 28;
    static constexpr int kArrowTop = 55;
    static constexpr int kArrowWidth = 16;
    static constexpr int kTextPointSize = 20;
    static constexpr int kTextLeft = 21;

    enum Tip { touch, annotation, screenshot };
    struct Placement {
        QRect icon;
        QRect arrow;
        QRect text;
    };

    explicit SyncTutorialView(QWidget* parent = nullptr);
    void setDelegate(TutorialViewDelegate* delegate) { delegate_ = delegate; }
    TutorialViewDelegate* delegate() const { return delegate_; }

    // Where the owner's buttons are, in this view's coordinates; until set, the icons stand 82, 44 and 5
    // points from the right edge.
    void setButtonFrames(const std::array<QRect, 3>& frames);
    Placement placement(Tip tip) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TutorialViewDelegate* delegate_ = nullptr;
    std::array<QRect, 3> buttonFrames_{};
    bool hasButtonFrames_ = false;
};

} // namespace lc
