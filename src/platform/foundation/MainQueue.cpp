#include "platform/foundation/MainQueue.h"

#include "platform/foundation/Log.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <cstdlib>

namespace lc {

namespace {

std::atomic<bool> assertionsFatal{false};

// Queued work. A task that never ran is destroyed with the application object, while Qt holds its
// event-queue lock: letting its captures go then (a socket or timer that posts a deleteLater) would wait
// on that lock forever. The process is ending, so those captures are left to it.
class QueuedWork {
public:
    explicit QueuedWork(std::function<void()> work) : work_(std::make_shared<std::function<void()>>(std::move(work))) {}
    QueuedWork(const QueuedWork&) = default;
    QueuedWork(QueuedWork&&) = default;
    ~QueuedWork()
    {
        if (work_ && work_.use_count() == 1 && !QCoreApplication::instance())
            new std::shared_ptr<std::function<void()>>(std::move(work_)); // deliberately never freed
    }
    void operator()() const { (*work_)(); }

private:
    std::shared_ptr<std::function<void()>> work_;
};

} // namespace

void MainQueue::async(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        LC_LOG_ERROR("[MainQueue] no application object; work dropped");
        return;
    }
    QMetaObject::invokeMethod(app, QueuedWork(std::move(work)), Qt::QueuedConnection);
}

void MainQueue::async(const QObject* context, std::function<void()> work)
{
    if (!context) {
        async(std::move(work));
        return;
    }
    // Qt drops a queued call whose receiver is deleted before it runs.
    QMetaObject::invokeMethod(const_cast<QObject*>(context), QueuedWork(std::move(work)), Qt::QueuedConnection);
}

void MainQueue::asyncAfter(Duration delay, std::function<void()> work)
{
    // Clocks are main-thread objects: hop there first when called from elsewhere.
    runOrAsync([delay, work = std::move(work)]() mutable {
        Clock::shared().schedule(delay, Duration(0), std::move(work));
    });
}

void MainQueue::asyncAfter(const QObject* context, Duration delay, std::function<void()> work)
{
    asyncAfter(delay, [context = QPointer<const QObject>(context), work = std::move(work)] {
        if (context)
            work();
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

bool MainQueue::isCurrentOrAbsent()
{
    return !QCoreApplication::instance() || isCurrent();
}

void MainQueue::setThreadAssertionsFatal(bool fatal)
{
    assertionsFatal = fatal;
}

void MainQueue::reportOffMainThread(std::atomic_flag& reported, const char* file, int line, const char* function)
{
    if (assertionsFatal.load()) {
        LC_LOG_ERROR("[MainQueue] {} ({}:{}) ran off the main thread", function, file, line);
        Log::flush();
        std::abort();
    }
    if (!reported.test_and_set())
        LC_LOG_ERROR("[MainQueue] {} ({}:{}) ran off the main thread", function, file, line);
}

} // namespace lc
