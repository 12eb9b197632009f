#include "app/ui/PageScroller.h"

#include <QScrollArea>

namespace lc {

QString darkScrollBarStyle()
{
    return QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; border: none; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,0.35); border-radius: 4px; min-height: 24px; }"
        "QScrollBar::handle:vertical:hover { background: rgba(255,255,255,0.55); }"
        "QScrollBar:horizontal { background: transparent; height: 8px; margin: 0; border: none; }"
        "QScrollBar::handle:horizontal { background: rgba(255,255,255,0.35); border-radius: 4px; min-width: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }");
}

namespace {

QScrollArea* makeEmptyScroller(QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setObjectName(QStringLiteral("pageScroller"));
    area->setFrameShape(QFrame::NoFrame);
    // Tab goes through the page's controls, never stops at the area itself.
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The page's own background shows through; only the bar is drawn on top of it.
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }") + darkScrollBarStyle());
    area->viewport()->setAutoFillBackground(false);
    return area;
}

void holdView(QScrollArea* area, QWidget* view, int height)
{
    view->setMinimumHeight(height);
    area->setWidget(view);
}

} // namespace

QScrollArea* makePageScroller(QWidget* view, int height, QWidget* parent)
{
    QScrollArea* area = makeEmptyScroller(parent);
    holdView(area, view, height);
    return area;
}

QScrollArea* makePageScroller(const std::function<QWidget*(QWidget* parent)>& makeView, int height, QWidget* parent)
{
    QScrollArea* area = makeEmptyScroller(parent);
    holdView(area, makeView(area->viewport()), height);
    return area;
}

} // namespace lc
