#include "platform/foundation/MainQueue.h"

#include "platform/foundation/Log.h"

#include <QCoreApplication>
#include <QThread>

namespace lc {

void MainQueue::async(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        LC_LOG_ERROR("[MainQueue] no application object; work dropped");
        return;
    }
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void MainQueue::asyncAfter(Duration delay, std::function<void()> work)
{
    // Clocks are main-thread objects: hop there first when called from elsewhere.
    runOrAsync([delay, work = std::move(work)]() mutable {
        Clock::shared().schedule(delay, Duration(0), std::move(work));
    });
}

void MainQueue::runOrAsync(std::function<void()> work)
{
    if (isCurrent())
        work();
    else
        async(std::move(work));
}

bool MainQueue::isCurrent()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace lc
