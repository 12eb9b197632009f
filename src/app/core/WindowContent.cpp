#include "core/WindowContent.h"

#include "platform/foundation/MainQueue.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>

namespace lc {

void switchWindowContent(QWidget* from, QWidget* to)
{
    MainQueue::async([from = QPointer<QWidget>(from), to = QPointer<QWidget>(to)] {
        if (!to)
            return;
        auto* window = from ? qobject_cast<QMainWindow*>(from->window()) : nullptr;
        if (!window || window->centralWidget() != from) {
            delete to.data();
            return;
        }
        window->setCentralWidget(to);
        to->show();
    });
}

void setWindowContentSize(QWidget* page, QSize size)
{
    if (page->isWindow()) {
        page->setFixedSize(size);
        return;
    }
    auto* window = qobject_cast<QMainWindow*>(page->window());
    if (!window)
        return;
    int menuHeight = 0;
    if (auto* bar = qobject_cast<QMenuBar*>(window->menuWidget()); bar && !bar->isNativeMenuBar())
        menuHeight = bar->sizeHint().height();
    window->setFixedSize(size.width(), size.height() + menuHeight);
}

} // namespace lc
