#include "app/ui/WindowContent.h"

#include "platform/foundation/MainQueue.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>

#include <algorithm>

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
    // No taller than the screen's free height with the window's frame; the page scrolls inside.
    int height = size.height() + menuHeight;
    if (QScreen* screen = window->screen()) {
        const int frame = window->isVisible() ? window->frameGeometry().height() - window->height() : 0;
        height = std::min(height, screen->availableGeometry().height() - frame);
    }
    window->setFixedSize(size.width(), height);
    keepOnScreen(window);
}

namespace {

// The frame a window has on screen, or its size at its position before the window manager framed it.
QRect frameOf(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    return frame.isValid() ? frame : QRect(window->pos(), window->size());
}

QRect clamped(QRect frame, const QRect& area)
{
    frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
    frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    return frame;
}

} // namespace

void placeOnPointerScreen(QWidget* window)
{
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect frame = frameOf(window);
    frame.moveCenter(area.center());
    window->move(clamped(frame, area).topLeft());
}

bool placeAtRememberedOrigin(QWidget* window, QPoint origin)
{
    QScreen* screen = QGuiApplication::screenAt(origin);
    if (!screen)
        return false;
    // The content's place, as geometry() gives it: the window manager adds its frame around it.
    window->setGeometry(clamped(QRect(origin, window->size()), screen->availableGeometry()));
    return true;
}

void keepOnScreen(QWidget* window)
{
    QScreen* screen = window->screen();
    if (!screen || !window->isVisible())
        return;
    const QRect frame = frameOf(window);
    const QRect inside = clamped(frame, screen->availableGeometry());
    if (inside != frame)
        window->move(inside.topLeft());
}

} // namespace lc
