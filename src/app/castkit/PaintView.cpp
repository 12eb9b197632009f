#include "app/castkit/PaintView.h"

#include "app/channel/SocketManager.h"
#include "app/core/BoardValues.h"
#include "platform/foundation/NotificationCenter.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace lc {

PaintView::PaintView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void PaintView::setLines(QList<std::shared_ptr<Line>> lines)
{
    lines_ = std::move(lines);
    // Owners show their undo button by whether the list is empty; that can only have changed when
    // the list now holds at most one stroke.
    if (lines_.size() <= 1)
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kUpdateUndoButton));
}

void PaintView::addPoint(QMouseEvent* event)
{
    if (lines_.isEmpty())
        return;
    QList<std::shared_ptr<Line>> lines = lines_;
    std::shared_ptr<Line> last = lines.takeLast();
    setLines(lines);
    last->points.append(event->position());
    lines.append(std::move(last));
    setLines(std::move(lines));
    update();
}

void PaintView::mousePressEvent(QMouseEvent* event)
{
    isMouseDone_ = true;
    if (delegate_)
        delegate_->paintViewMouseDown(event);
    beginStroke(event);
}

void PaintView::beginStroke(QMouseEvent* event)
{
    if (!isAnnotation || !lineColor)
        return;
    QList<std::shared_ptr<Line>> lines = lines_;
    lines.append(std::make_shared<Line>(*lineColor));
    setLines(std::move(lines));
    addPoint(event);
}

void PaintView::mouseMoveEvent(QMouseEvent* event)
{
    if (!isMouseDone_)
        return;
    if (delegate_)
        delegate_->paintViewMouseDragged(event);
    if (isAnnotation)
        addPoint(event);
}

void PaintView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!isMouseDone_)
        return;
    isMouseDone_ = false;
    if (delegate_)
        delegate_->paintViewMouseUp(event);
}

void PaintView::undo()
{
    QList<std::shared_ptr<Line>> lines = lines_;
    if (!lines.isEmpty())
        lines.removeLast();
    setLines(std::move(lines));
    update();
}

void PaintView::clearAll()
{
    setLines({});
    update();
}

double PaintView::strokeWidthFor(bool mirrorUp, double hostStrokeWidth, std::optional<double> boardScreenWidth,
                                 double viewWidth)
{
    if (mirrorUp)
        return kMirrorUpStrokeWidth;
    // A board that reported no usable width draws at its own stroke width.
    if (!boardScreenWidth || *boardScreenWidth <= 0)
        return hostStrokeWidth;
    return hostStrokeWidth * viewWidth / *boardScreenWidth;
}

double PaintView::strokeWidth() const
{
    return strokeWidthFor(isMirrorUp, hostStrokeWidth.load(), SocketManager::shared().clientScreenWidth, width());
}

namespace {

QPainterPath pathOf(const Line& line)
{
    QPainterPath path(line.points.first());
    for (qsizetype i = 1; i < line.points.size(); ++i)
        path.lineTo(line.points.at(i));
    return path;
}

} // namespace

void PaintView::paintEvent(QPaintEvent*)
{
    if (!isAnnotation)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double width = strokeWidth();
    const Qt::PenCapStyle cap = isMirrorUp ? Qt::RoundCap : Qt::FlatCap;
    for (const std::shared_ptr<Line>& line : lines_) {
        if (line->points.isEmpty())
            continue;
        painter.strokePath(pathOf(*line), QPen(line->color, width, Qt::SolidLine, cap, Qt::MiterJoin));
    }
}

QRegion PaintView::drawnRegion() const
{
    if (!isAnnotation)
        return {};
    const QPen pen(Qt::color1, strokeWidth() + 2, Qt::SolidLine, isMirrorUp ? Qt::RoundCap : Qt::FlatCap, Qt::MiterJoin);
    QPainterPath strokes;
    for (const std::shared_ptr<Line>& line : lines_)
        if (!line->points.isEmpty())
            strokes.addPath(pathOf(*line));
    if (strokes.isEmpty())
        return {};
    // Painted into a bitmap of the strokes' bounds, as the view paints them: the region is the strokes
    // themselves, not the boxes around them.
    const QRect bounds = strokes.boundingRect().toAlignedRect().adjusted(-qCeil(pen.widthF()), -qCeil(pen.widthF()),
                                                                         qCeil(pen.widthF()), qCeil(pen.widthF()));
    QBitmap bitmap(bounds.size());
    bitmap.fill(Qt::color0);
    QPainter painter(&bitmap);
    painter.translate(-bounds.topLeft());
    painter.strokePath(strokes, pen);
    painter.end();
    return QRegion(bitmap).translated(bounds.topLeft());
}

} // namespace lc
