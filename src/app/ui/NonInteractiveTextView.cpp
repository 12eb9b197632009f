#include "app/ui/NonInteractiveTextView.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace lc {

void NonInteractiveTextView::mousePressEvent(QMouseEvent* event)
{
    QWidget* superview = parentWidget();
    if (!superview)
        return;
    const QPointF local = viewport()->mapTo(superview, event->position().toPoint());
    QMouseEvent forwarded(event->type(), local, event->scenePosition(), event->globalPosition(), event->button(),
                          event->buttons(), event->modifiers(), event->pointingDevice());
    QCoreApplication::sendEvent(superview, &forwarded);
}

} // namespace lc
