#pragma once

// A serial queue with a Qt event loop of its own: the thread that owns a socket, runs its callbacks and
// every completion of it. Qt sockets must be used on the thread that created them, so a socket is made,
// used and destroyed only through work run here.

#include <QString>

#include <functional>
#include <memory>

class QObject;
class QThread;

namespace lc {

class NetworkQueue {
public:
    explicit NetworkQueue(QString label);
    // Stops the thread after the work already queued. Safe to run on the queue itself.
    ~NetworkQueue();
    NetworkQueue(const NetworkQueue&) = delete;
    NetworkQueue& operator=(const NetworkQueue&) = delete;

    void async(std::function<void()> work);
    // Waits until `work` has run; runs it at once when called on this queue.
    void sync(const std::function<void()>& work);
    bool isCurrent() const;
    const QString& label() const { return label_; }
    // A QObject living on this queue's thread: parent or context for objects that must live there.
    QObject* context() const { return context_; }

private:
    QString label_;
    QThread* thread_;
    QObject* context_;
};

} // namespace lc
