#pragma once

// The overlay that explains the floating tool bar the first time the user casts the screen: arrows
// below the bar's place and four tips (stop, annotation, screenshot, extend) around them, drawn in white
// on what the owner puts behind. A click tells the delegate; the owner hides the view.

#include <QFont>
#include <QRegion>
#include <QWidget>

#include <vector>

namespace lc {

class TutorialViewDelegate;

class ScreenCaptureTutorialView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarTop = 40;
    static constexpr QSize kBarSize{235, 32};
    static constexpr QSize kArrowSize{248, 138};
    static constexpr QSize kTipSize{400, 33};
    static constexpr int kTipPointSize = 24;
    static constexpr int kTipMargin = 8;
    // The tips' size when they stand in a column (narrow screens).
    static constexpr int kColumnPointSize = 18;

    explicit ScreenCaptureTutorialView(QWidget* parent = nullptr);
    void setDelegate(TutorialViewDelegate* delegate) { delegate_ = delegate; }

    // Where the picture and the tips go in a view of `size` (tests and screenshots).
    QRect arrowFrame() const;
    QRect stopTipFrame() const;
    QRect annotationTipFrame() const;
    QRect screenshotTipFrame() const;
    QRect extendTipFrame() const;
    // What the view paints: the arrows and the tips where they stand now (around the arrows, or in a
    // column on a narrow screen), each with a little room around its text.
    QRegion drawnRegion() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct PlacedTip {
        QRect frame;
        QString text;
        int flags;
        QFont font;
    };
    std::vector<PlacedTip> placedTips() const;

    TutorialViewDelegate* delegate_ = nullptr;
};

} // namespace lc
