#include "app/ui/WindowContent.h"

#include "platform/foundation/MainQueue.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>

namespace lc {

namespace {

QPointer<QMainWindow>& registeredMainWindow()
{
    static QPointer<QMainWindow> window;
    return window;
}

} // namespace

void setMainWindow(QMainWindow* window)
{
    registeredMainWindow() = window;
}

QMainWindow* mainWindow()
{
    if (QMainWindow* window = registeredMainWindow())
        return window;
    QMainWindow* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<QMainWindow*>(widget);
        if (!window || !window->isVisible())
            continue;
        if (window->objectName() == QLatin1String("MainWindow"))
            return window;
        found = window;
    }
    return found;
}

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
