#include "platform/network/NetworkQueue.h"

#include <QCoreApplication>
#include <QObject>
#include <QSemaphore>
#include <QThread>

namespace lc {

NetworkQueue::NetworkQueue(QString label) : label_(std::move(label)), thread_(new QThread), context_(new QObject)
{
    thread_->setObjectName(label_);
    context_->moveToThread(thread_);
    // The context is deleted on its own thread once the loop ends.
    QObject::connect(thread_, &QThread::finished, context_, &QObject::deleteLater);
    thread_->start();
}

NetworkQueue::~NetworkQueue()
{
    if (isCurrent()) {
        // The last owner let go from inside a callback: this thread cannot wait for itself, so it ends
        // after this callback returns and the thread object goes away on the main loop.
        if (QCoreApplication::instance())
            thread_->moveToThread(QCoreApplication::instance()->thread());
        QObject::connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
        thread_->quit();
        return;
    }
    sync([] {});
    thread_->quit();
    thread_->wait();
    delete thread_;
}

void NetworkQueue::async(std::function<void()> work)
{
    QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
}

void NetworkQueue::sync(const std::function<void()>& work)
{
    if (isCurrent()) {
        work();
        return;
    }
    QSemaphore done;
    async([&] {
        work();
        done.release();
    });
    done.acquire();
}

bool NetworkQueue::isCurrent() const
{
    return QThread::currentThread() == thread_;
}

} // namespace lc
