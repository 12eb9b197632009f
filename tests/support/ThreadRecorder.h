#pragma once

// Records values reported from any thread, with the name of the thread that reported each one.

#include <QString>
#include <QThread>

#include <mutex>
#include <vector>

namespace lc::test {

template <typename T>
class ThreadRecorder {
public:
    void add(T value)
    {
        std::lock_guard lock(mutex_);
        values_.push_back(std::move(value));
        threads_.push_back(QThread::currentThread()->objectName());
    }
    std::vector<T> values() const
    {
        std::lock_guard lock(mutex_);
        return values_;
    }
    std::vector<QString> threads() const
    {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<T> values_;
    std::vector<QString> threads_;
};

} // namespace lc::test
