#include "app/ui/WindowContent.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/FreedMemory.h"
#include "platform/foundation/MainQueue.h"
#include "platform/system/WindowFrameExtents.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QTimer>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace lc {

namespace {

QPointer<QMainWindow>& registeredMainWindow()
{
    static QPointer<QMainWindow> window;
    return window;
}

// A top-level window the window manager takes in and frames: not a popup or a tooltip, not one without
// decorations, not one that bypasses the manager (the cast overlay).
bool isFramedByWindowManager(const QWidget* window)
{
    const Qt::WindowType type = window->windowType();
    const Qt::WindowFlags flags = window->windowFlags();
    return window->isWindow() && type != Qt::Popup && type != Qt::ToolTip && !flags.testFlag(Qt::FramelessWindowHint)
           && !flags.testFlag(Qt::X11BypassWindowManagerHint);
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
        window->setCentralWidget(to); // deletes the old content
        to->show();
        FreedMemory::giveBackSoon();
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
    // No larger than the screen's free area less the window's frame; the page scrolls inside.
    QSize content(size.width(), size.height() + menuHeight);
    if (QScreen* screen = window->screen())
        content = content.boundedTo(screen->availableGeometry().marginsRemoved(windowFrameMargins(window)).size());
    window->setFixedSize(content);
    keepOnScreen(window);
}

QMargins windowFrameMargins(QWidget* window)
{
    if (!isFramedByWindowManager(window))
        return {};
    if (const QWindow* handle = window->windowHandle(); handle && window->isVisible()) {
        const QMargins known = handle->frameMargins();
        if (!known.isNull())
            return known;
    }
    // Before the window manager framed the window, it says what it will draw.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    const std::optional<QMargins> extents = WindowFrameExtents::of(window->winId());
    if (!extents)
        return {};
    // The window manager counts device pixels.
    const qreal ratio = window->devicePixelRatioF();
    const auto points = [ratio](int pixels) { return static_cast<int>(std::ceil(pixels / ratio)); };
    return QMargins(points(extents->left()), points(extents->top()), points(extents->right()), points(extents->bottom()));
}

namespace {

// Where content of `size` may lie so that, with `frame` around it, it lies wholly inside `area`: the
// place nearest to `content`.
QRect keptInside(QRect content, const QMargins& frame, const QRect& area)
{
    const QRect room = area.marginsRemoved(frame);
    content.moveLeft(std::max(room.left(), std::min(content.left(), room.right() + 1 - content.width())));
    content.moveTop(std::max(room.top(), std::min(content.top(), room.bottom() + 1 - content.height())));
    return content;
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
    const QMargins frame = windowFrameMargins(window);
    QRect framed = QRect(QPoint(), window->size()).marginsAdded(frame);
    framed.moveCenter(area.center());
    window->setGeometry(keptInside(framed.marginsRemoved(frame), frame, area));
}

bool placeAtRememberedOrigin(QWidget* window, QPoint origin)
{
    QScreen* screen = QGuiApplication::screenAt(origin);
    if (!screen)
        return false;
    // The content's place, as geometry() gives it: the window manager adds its frame around it.
    window->setGeometry(keptInside(QRect(origin, window->size()), windowFrameMargins(window), screen->availableGeometry()));
    return true;
}

void fitOnScreen(QWidget* window, QRect content, const QScreen* screen)
{
    if (!screen)
        return;
    const QMargins frame = windowFrameMargins(window);
    const QRect area = screen->availableGeometry();
    content.setSize(content.size().boundedTo(area.marginsRemoved(frame).size()));
    window->setGeometry(keptInside(content, frame, area));
}

void keepOnScreen(QWidget* window)
{
    QScreen* screen = window->screen();
    if (!screen || !window->isVisible())
        return;
    const QRect content = window->geometry();
    const QRect inside = keptInside(content, windowFrameMargins(window), screen->availableGeometry());
    if (inside != content)
        window->setGeometry(inside);
}

void placeBeside(QWidget* window, const QWidget* anchor)
{
    const QScreen* screen = anchor ? anchor->screen() : nullptr;
    if (!screen) {
        placeOnPointerScreen(window);
        return;
    }
    constexpr int kGap = 12;
    const QRect area = screen->availableGeometry();
    const QMargins frame = windowFrameMargins(window);
    const QRect anchorFrame = anchor->frameGeometry();
    QRect content(QPoint(), window->size());
    content.moveTop(anchorFrame.top() + frame.top());
    const int rightOf = anchorFrame.right() + 1 + kGap + frame.left();
    const int leftOf = anchorFrame.left() - kGap - frame.right() - content.width();
    if (rightOf + content.width() + frame.right() <= area.right() + 1)
        content.moveLeft(rightOf);
    else if (leftOf - frame.left() >= area.left())
        content.moveLeft(leftOf);
    else
        content.moveCenter(QPoint(anchorFrame.center().x(), content.center().y()));
    window->setGeometry(keptInside(content, frame, area));
}

namespace {

// Looks at a window just shown until its window manager has framed it (or gives up), then keeps it on the
// screen once.
class FrameWatch : public QObject {
public:
    static constexpr int kLookMs = 50;
    static constexpr int kLooks = 60;

    // Found by name: a class without its own meta-object would match any child in findChild.
    static constexpr const char* kName = "lc-frame-watch";

    explicit FrameWatch(QWidget* window) : QObject(window), window_(window)
    {
        setObjectName(QLatin1String(kName));
        timer_.setInterval(kLookMs);
        connect(&timer_, &QTimer::timeout, this, [this] { look(); });
        timer_.start();
    }

private:
    void look()
    {
        const QWindow* handle = window_->windowHandle();
        const bool framed = handle && !handle->frameMargins().isNull();
        if (framed && window_->isVisible()) {
            keepOnScreen(window_);
            const QRect frame = window_->frameGeometry();
            LC_LOG_DEBUG("[WindowContent] \"{}\" is framed, at {},{} {}x{}", window_->windowTitle().toStdString(),
                         frame.x(), frame.y(), frame.width(), frame.height());
        } else if (window_->isVisible() && looks_ + 1 >= kLooks) {
            LC_LOG_DEBUG("[WindowContent] \"{}\" is still without a frame", window_->windowTitle().toStdString());
        }
        if (framed || !window_->isVisible() || ++looks_ >= kLooks)
            deleteLater();
    }

    QWidget* window_;
    QTimer timer_;
    int looks_ = 0;
};

class FrameKeeper : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A window coming back from the task bar is where it was left.
        if (event->type() != QEvent::Show || event->spontaneous() || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        const Qt::WindowType type = window->windowType();
        if ((type != Qt::Window && type != Qt::Dialog) || !isFramedByWindowManager(window)
            || window->findChild<QObject*>(QLatin1String(FrameWatch::kName), Qt::FindDirectChildrenOnly))
            return false;
        new FrameWatch(window);
        return false;
    }
};

} // namespace

void installFrameKeeper()
{
    static FrameKeeper* keeper = nullptr;
    if (keeper || !qApp)
        return;
    keeper = new FrameKeeper;
    keeper->setParent(qApp);
    qApp->installEventFilter(keeper);
}

} // namespace lc
