#include "KeyboardCheck.h"

#include "TestUtil.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <algorithm>

namespace lc::test {

namespace {

QString describe(const QWidget* widget)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += QStringLiteral(" \"%1\"").arg(widget->objectName());
    return name;
}

QRect onWindow(const QWidget* widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

} // namespace

QList<QWidget*> tabThrough(QWidget* window, int presses)
{
    window->activateWindow();
    QApplication::setActiveWindow(window);
    pump(10);
    QList<QWidget*> visited;
    for (int i = 0; i < presses; ++i) {
        QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(from, Qt::Key_Tab);
        pump(5);
        visited.append(QApplication::focusWidget());
    }
    return visited;
}

::testing::AssertionResult inReadingOrder(const QList<QWidget*>& widgets)
{
    for (int i = 1; i < widgets.size(); ++i) {
        if (!widgets[i - 1] || !widgets[i])
            return ::testing::AssertionFailure() << "Tab step " << i << " left the window";
        const QRect before = onWindow(widgets[i - 1]);
        const QRect after = onWindow(widgets[i]);
        // One row when they share most of the lower one's height.
        const int shared = std::min(before.bottom(), after.bottom()) - std::max(before.top(), after.top());
        const bool sameRow = shared * 2 >= std::min(before.height(), after.height());
        const bool follows = sameRow ? after.left() >= before.right() - 1 : after.center().y() > before.center().y();
        if (!follows)
            return ::testing::AssertionFailure()
                   << "Tab goes from " << qPrintable(describe(widgets[i - 1])) << " at (" << before.x() << ","
                   << before.y() << ") to " << qPrintable(describe(widgets[i])) << " at (" << after.x() << ","
                   << after.y() << ")";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult showsFocus(QWidget* widget)
{
    widget->window()->activateWindow();
    QApplication::setActiveWindow(widget->window());
    widget->clearFocus();
    pump(5);
    const QImage without = widget->grab().toImage();
    widget->setFocus(Qt::TabFocusReason);
    pump(5);
    const QImage with = widget->grab().toImage();
    if (!widget->hasFocus())
        return ::testing::AssertionFailure() << qPrintable(describe(widget)) << " does not take the focus";
    if (with == without)
        return ::testing::AssertionFailure() << qPrintable(describe(widget)) << " looks the same with the focus";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult focusIsSeenIn(QWidget* window)
{
    QWidget* focused = QApplication::focusWidget();
    if (!focused)
        return ::testing::AssertionFailure() << "nothing has the focus";
    if (focused->window() != window)
        return ::testing::AssertionFailure() << qPrintable(describe(focused)) << " of another window has the focus";
    if (!focused->isVisible() || focused->visibleRegion().isEmpty())
        return ::testing::AssertionFailure() << "the focus sits on " << qPrintable(describe(focused))
                                             << ", which is not shown";
    return showsFocus(focused);
}

} // namespace lc::test
