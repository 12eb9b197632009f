#pragma once

// A serial queue: one worker thread that runs the work given to it in order.

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace lc {

class SerialQueue {
public:
    explicit SerialQueue(QString label);
    // Runs what is already queued, then stops the thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> work);
    // Waits until `work` has run; runs it at once when called on this queue's own thread.
    void sync(const std::function<void()>& work);
    // True on this queue's thread: the equivalent of a queue-specific key.
    bool isCurrent() const;
    const QString& label() const { return label_; }

private:
    void run();

    QString label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> pending_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace lc
