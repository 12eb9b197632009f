#include "app/ui/WindowOverlay.h"

#include <QEvent>
#include <QWidget>

namespace lc {

WindowOverlay::WindowOverlay(QWidget* window, QWidget* view) : QObject(view), window_(window), view_(view) {}

void WindowOverlay::addOverlayView(QWidget* window, QWidget* view)
{
    if (!window || !view)
        return;
    QWidget* top = window->window();
    view->setParent(top);
    view->setGeometry(top->rect());
    view->show();
    view->raise();
    top->installEventFilter(new WindowOverlay(top, view));
}

bool WindowOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::Resize)
        view_->setGeometry(window_->rect());
    // Children added later (a new content) must not cover the overlay.
    if (watched == window_ && event->type() == QEvent::ChildAdded)
        view_->raise();
    return false;
}

} // namespace lc
