#include "platform/foundation/NotificationCenter.h"

#include "platform/foundation/MainQueue.h"

#include <algorithm>

namespace lc {

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const void* observer, const QString& name, Handler handler,
                                                          Delivery delivery)
{
    std::lock_guard lock(mutex_);
    const Token token = nextToken_++;
    observations_.push_back(Observation{token, observer, name, delivery,
                                        std::make_shared<Handler>(std::move(handler)),
                                        std::make_shared<std::atomic<bool>>(true)});
    return token;
}

template <typename Predicate>
void NotificationCenter::removeIf(Predicate predicate)
{
    std::lock_guard lock(mutex_);
    for (auto& observation : observations_)
        if (predicate(observation))
            observation.alive->store(false);
    std::erase_if(observations_, [](const Observation& o) { return !o.alive->load(); });
}

void NotificationCenter::removeObserver(Token token)
{
    removeIf([token](const Observation& o) { return o.token == token; });
}

void NotificationCenter::removeObserver(const void* observer)
{
    removeIf([observer](const Observation& o) { return o.observer == observer; });
}

void NotificationCenter::removeObserver(const void* observer, const QString& name)
{
    removeIf([observer, &name](const Observation& o) { return o.observer == observer && o.name == name; });
}

void NotificationCenter::removeAllObservers()
{
    removeIf([](const Observation&) { return true; });
}

int NotificationCenter::observerCount() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(observations_.size());
}

void NotificationCenter::post(const QString& name, const QVariantMap& userInfo, const void* object)
{
    std::vector<Observation> matching;
    {
        std::lock_guard lock(mutex_);
        for (const auto& observation : observations_)
            if (observation.name.isEmpty() || observation.name == name)
                matching.push_back(observation);
    }
    const Notification notification{name, userInfo, object};
    const bool onMain = MainQueue::isCurrent();
    for (const auto& observation : matching) {
        if (observation.delivery == Delivery::PostingThread || onMain) {
            if (observation.alive->load())
                (*observation.handler)(notification);
            continue;
        }
        MainQueue::async([handler = observation.handler, alive = observation.alive, notification] {
            if (alive->load())
                (*handler)(notification);
        });
    }
}

void Observations::add(const QString& name, NotificationCenter::Handler handler, Delivery delivery)
{
    tokens_.push_back(center_.addObserver(this, name, std::move(handler), delivery));
}

void Observations::clear()
{
    center_.removeObserver(this);
    tokens_.clear();
}

} // namespace lc
