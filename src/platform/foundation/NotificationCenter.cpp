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
                                                          Delivery delivery, QStringList subjects)
{
    std::lock_guard lock(mutex_);
    const Token token = nextToken_++;
    (name.isEmpty() ? ofEveryName_ : byName_[name])
        .push_back(Observation{token, observer, name, delivery, std::make_shared<Handler>(std::move(handler)),
                               std::make_shared<std::atomic<bool>>(true), std::move(subjects)});
    return token;
}

template <typename Predicate>
void NotificationCenter::removeIf(Predicate predicate)
{
    std::lock_guard lock(mutex_);
    const auto removeFrom = [&predicate](std::vector<Observation>& list) {
        for (auto& observation : list)
            if (predicate(observation))
                observation.alive->store(false);
        std::erase_if(list, [](const Observation& o) { return !o.alive->load(); });
    };
    removeFrom(ofEveryName_);
    for (auto list = byName_.begin(); list != byName_.end();) {
        removeFrom(*list);
        list = list->empty() ? byName_.erase(list) : std::next(list);
    }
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
    std::size_t count = ofEveryName_.size();
    for (const auto& list : byName_)
        count += list.size();
    return static_cast<int>(count);
}

void NotificationCenter::collect(const QString& name, const QString* subject, Matching& matching) const
{
    const auto takes = [subject](const Observation& o) {
        return !subject || o.subjects.isEmpty() || o.subjects.contains(*subject);
    };
    // Copied under the lock: a handler may add or remove observers while the others are called.
    std::lock_guard lock(mutex_);
    const auto named = byName_.constFind(name);
    const std::vector<Observation> none;
    const std::vector<Observation>& ofName = named == byName_.cend() ? none : *named;
    // Both lists hold increasing tokens: merged by token, everyone is called in the order added.
    auto every = ofEveryName_.begin();
    auto own = ofName.begin();
    while (every != ofEveryName_.end() || own != ofName.end()) {
        const bool fromEvery = own == ofName.end() || (every != ofEveryName_.end() && every->token < own->token);
        const Observation& observation = fromEvery ? *every++ : *own++;
        if (takes(observation))
            matching.push_back(observation);
    }
}

void NotificationCenter::deliver(const Matching& matching, const Notification& notification)
{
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

void NotificationCenter::post(const QString& name, const QVariantMap& userInfo, const void* object)
{
    Matching matching;
    collect(name, nullptr, matching);
    deliver(matching, Notification{name, userInfo, object});
}

void Observations::add(const QString& name, NotificationCenter::Handler handler, Delivery delivery, QStringList subjects)
{
    tokens_.push_back(center_.addObserver(this, name, std::move(handler), delivery, std::move(subjects)));
}

void Observations::clear()
{
    center_.removeObserver(this);
    tokens_.clear();
}

} // namespace lc
