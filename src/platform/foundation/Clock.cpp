#include "platform/foundation/Clock.h"
#include "platform/foundation/MainQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <unordered_map>

namespace lc {
namespace {

Clock* installedClock = nullptr;

} // namespace

Clock& Clock::shared()
{
    if (installedClock)
        return *installedClock;
    static SystemClock systemClock;
    return systemClock;
}

void Clock::setShared(Clock* clock)
{
    installedClock = clock;
}

struct SystemClock::State {
    QElapsedTimer elapsed;
    TimerId nextId = 1;
    std::unordered_map<TimerId, QTimer*> timers;
};

SystemClock::SystemClock() : state_(std::make_unique<State>())
{
    state_->elapsed.start();
}

SystemClock::~SystemClock()
{
    // The application may already be gone at exit; QTimers are then deleted with it.
    if (QCoreApplication::instance())
        for (auto& [id, timer] : state_->timers)
            delete timer;
}

Duration SystemClock::now() const
{
    return Duration(state_->elapsed.elapsed());
}

Clock::TimerId SystemClock::schedule(Duration delay, Duration interval, std::function<void()> fire)
{
    const TimerId id = state_->nextId++;
    auto* timer = new QTimer;
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(true);
    state_->timers.emplace(id, timer);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, interval, fire = std::move(fire)] {
        if (interval.count() > 0) {
            if (timer->isSingleShot()) {
                timer->setSingleShot(false);
                timer->start(static_cast<int>(interval.count()));
            }
            fire();
            return;
        }
        state_->timers.erase(id);
        timer->deleteLater();
        fire();
    });
    timer->start(static_cast<int>(delay.count()));
    return id;
}

void SystemClock::cancel(TimerId id)
{
    const auto found = state_->timers.find(id);
    if (found == state_->timers.end())
        return;
    found->second->stop();
    found->second->deleteLater();
    state_->timers.erase(found);
}

Clock::TimerId ManualClock::schedule(Duration delay, Duration interval, std::function<void()> fire)
{
    const TimerId id = nextId_++;
    timers_.emplace(id, Entry{now_ + delay, interval, std::make_shared<std::function<void()>>(std::move(fire))});
    return id;
}

void ManualClock::cancel(TimerId id)
{
    timers_.erase(id);
}

void ManualClock::advance(Duration by)
{
    const Duration target = now_ + by;
    for (;;) {
        auto next = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it)
            if (it->second.due <= target && (next == timers_.end() || it->second.due < next->second.due))
                next = it;
        if (next == timers_.end())
            break;
        now_ = next->second.due;
        auto fire = next->second.fire;
        if (next->second.interval.count() > 0)
            next->second.due += next->second.interval;
        else
            timers_.erase(next);
        (*fire)();
    }
    now_ = target;
}

void Timer::start(Duration interval, bool repeats, std::function<void()> fire)
{
    LC_ASSERT_MAIN_THREAD();
    stop();
    clock_ = fixedClock_ ? fixedClock_ : &Clock::shared();
    repeats_ = repeats;
    id_ = clock_->schedule(interval, repeats ? interval : Duration(0), [this, fire = std::move(fire)] {
        if (!repeats_)
            id_ = 0;
        fire();
    });
}

void Timer::stop()
{
    LC_ASSERT_MAIN_THREAD();
    if (id_ != 0 && clock_)
        clock_->cancel(id_);
    id_ = 0;
}

} // namespace lc
