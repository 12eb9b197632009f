#include "platform/foundation/SerialQueue.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>

#include <pthread.h>

namespace lc {

struct SerialQueue::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> pending;
    // Work waiting for its time, earliest first; equal deadlines keep the order they were given in.
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> timed;
    bool stopping = false;
    // Set by the worker itself before it runs anything, so that work can tell it runs there.
    std::atomic<std::thread::id> worker{};
};

SerialQueue::SerialQueue(QString label) : label_(std::move(label)), state_(std::make_shared<State>()) {}

void SerialQueue::startOnce()
{
    std::call_once(started_, [this] {
        thread_ = std::thread([state = state_, name = label_.left(15).toUtf8()] {
            state->worker.store(std::this_thread::get_id());
            // Linux thread names hold 15 characters.
            pthread_setname_np(pthread_self(), name.constData());
            run(state);
        });
    });
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_one();
    // Never given work: no thread was made.
    if (!thread_.joinable())
        return;
    if (isCurrent())
        thread_.detach();
    else
        thread_.join();
}

void SerialQueue::async(std::function<void()> work)
{
    startOnce();
    {
        std::lock_guard lock(state_->mutex);
        state_->pending.push_back(std::move(work));
    }
    state_->wake.notify_one();
}

void SerialQueue::asyncAt(std::chrono::steady_clock::time_point deadline, std::function<void()> work)
{
    startOnce();
    {
        std::lock_guard lock(state_->mutex);
        state_->timed.emplace(deadline, std::move(work));
    }
    state_->wake.notify_one();
}

void SerialQueue::sync(const std::function<void()>& work)
{
    if (isCurrent()) {
        work();
        return;
    }
    std::promise<void> done;
    async([&] {
        work();
        done.set_value();
    });
    done.get_future().wait();
}

bool SerialQueue::isCurrent() const
{
    return std::this_thread::get_id() == state_->worker.load();
}

void SerialQueue::run(std::shared_ptr<State> state)
{
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(state->mutex);
            for (;;) {
                // Timed work that has come due joins the queue behind what is already in it.
                const auto now = std::chrono::steady_clock::now();
                while (!state->timed.empty() && state->timed.begin()->first <= now) {
                    state->pending.push_back(std::move(state->timed.begin()->second));
                    state->timed.erase(state->timed.begin());
                }
                if (!state->pending.empty() || state->stopping)
                    break;
                if (state->timed.empty())
                    state->wake.wait(lock);
                else
                    state->wake.wait_until(lock, state->timed.begin()->first);
            }
            if (state->pending.empty())
                return;
            work = std::move(state->pending.front());
            state->pending.pop_front();
        }
        work();
    }
}

} // namespace lc
