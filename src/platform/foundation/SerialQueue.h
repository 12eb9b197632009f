#pragma once

// A serial queue: one worker thread that runs the work given to it in order. The thread is made with the
// first work given, so that a queue a program holds for a feature not used yet costs no thread.

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace lc {

class SerialQueue {
public:
    explicit SerialQueue(QString label);
    // Runs what is already queued, then stops the thread (from its own work: without waiting).
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> work);
    // Runs `work` on this queue once the steady clock (CLOCK_MONOTONIC) reaches `deadline`; work queued
    // with async() never waits for it. What is not due when the queue stops is dropped.
    void asyncAt(std::chrono::steady_clock::time_point deadline, std::function<void()> work);
    // Waits until `work` has run; runs it at once when called on this queue's own thread.
    void sync(const std::function<void()>& work);
    // True on this queue's thread: the equivalent of a queue-specific key.
    bool isCurrent() const;
    const QString& label() const { return label_; }

private:
    // Shared with the worker thread, so that a queue destroyed by its own work can let the thread
    // finish without touching freed memory.
    struct State;
    static void run(std::shared_ptr<State> state);
    void startOnce();

    QString label_;
    std::shared_ptr<State> state_;
    std::once_flag started_;
    std::thread thread_;
};

} // namespace lc
