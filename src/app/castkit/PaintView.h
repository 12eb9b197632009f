#pragma once

// The transparent layer the user draws freehand strokes on: while annotation mode is on, a press
// starts a stroke in `lineColor` and every drag adds a point; the strokes are kept as point lists and
// drawn with a pen whose width follows the board's stroke width. Every press, drag and release that
// follows a press in the view also goes to an optional delegate (the board view turns them into
// touches). "updateUndoButton" is posted whenever the list of strokes may have become empty or
// non-empty. Main thread only.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRegion>
#include <QWidget>

#include <memory>
#include <optional>

class QMouseEvent;

namespace lc {

// One stroke: its colour, fixed when it began, and its points in the view's own coordinates.
class Line {
public:
    explicit Line(QColor color) : color(std::move(color)) {}
    const QColor color;
    QList<QPointF> points;
};

class PaintViewDelegate {
public:
    virtual ~PaintViewDelegate() = default;
    virtual void paintViewMouseDown(QMouseEvent* event) = 0;
    virtual void paintViewMouseDragged(QMouseEvent* event) = 0;
    virtual void paintViewMouseUp(QMouseEvent* event) = 0;
};

class PaintView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kUpdateUndoButton = "updateUndoButton";
    // The pen of the older screen cast (`isMirrorUp`): fixed width, round ends.
    static constexpr double kMirrorUpStrokeWidth = 10.0;

    explicit PaintView(QWidget* parent = nullptr);

    // Not owned; kept until set again. None at creation.
    void setDelegate(PaintViewDelegate* delegate) { delegate_ = delegate; }
    PaintViewDelegate* delegate() const { return delegate_; }

    // Oldest first; the last one is the stroke being drawn. Lines are shared, so that a stroke taken
    // off the list and put back is the same object.
    const QList<std::shared_ptr<Line>>& lines() const { return lines_; }

    // The colour of the next stroke; strokes already drawn keep theirs. Without one no stroke starts.
    std::optional<QColor> lineColor;
    // Strokes are made and drawn only while true; they survive while it is false. Call update() after.
    bool isAnnotation = false;
    // Fixed pen (10 wide, round ends) instead of the board-scaled one (flat ends).
    bool isMirrorUp = false;
    bool isMouseDone() const { return isMouseDone_; }

    // Starts a new stroke in `lineColor` at the event's point (a press that came back into the view);
    // nothing while not annotating.
    void beginStroke(QMouseEvent* event);
    // Removes the last stroke (nothing when there is none) and redraws.
    void undo();
    // Removes every stroke and redraws.
    void clearAll();

    // The width a stroke is drawn with now: 10 with `isMirrorUp`, else the board's stroke width scaled
    // from the board's screen width to this view's width (unscaled while the board has not said).
    double strokeWidth() const;
    // Where the strokes are painted now (nothing while not annotating), with a pixel more for their
    // smoothed edges: what an overlay without translucency must show of this view.
    QRegion drawnRegion() const;
    // The same rule with the values given (for the views that know them otherwise).
    static double strokeWidthFor(bool mirrorUp, double hostStrokeWidth, std::optional<double> boardScreenWidth,
                                 double viewWidth);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setLines(QList<std::shared_ptr<Line>> lines);
    void addPoint(QMouseEvent* event);

    PaintViewDelegate* delegate_ = nullptr;
    QList<std::shared_ptr<Line>> lines_;
    bool isMouseDone_ = false;
};

} // namespace lc
