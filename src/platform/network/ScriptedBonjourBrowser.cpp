#include "platform/network/ScriptedBonjourBrowser.h"

#include "platform/foundation/MainQueue.h"

namespace lc {

ScriptedBonjourBrowser::ScriptedBonjourBrowser() = default;

ScriptedBonjourBrowser::~ScriptedBonjourBrowser()
{
    *alive_ = false;
}

void ScriptedBonjourBrowser::later(std::function<void()> work)
{
    MainQueue::async([alive = alive_, work = std::move(work)] {
        if (*alive)
            work();
    });
}

void ScriptedBonjourBrowser::browse(const QString& type, const QString& domain, Listener listener)
{
    browsing_ = true;
    type_ = type;
    domain_ = domain;
    ++browseCount_;
    listener_ = std::move(listener);
    if (!unavailableReason_.isEmpty() && listener_.unavailable)
        listener_.unavailable(unavailableReason_);
}

void ScriptedBonjourBrowser::stopBrowsing()
{
    browsing_ = false;
}

BonjourBrowser::ResolveId ScriptedBonjourBrowser::resolve(const BonjourInstance& instance, ResolveHandler handler)
{
    const ResolveId id = nextId_++;
    resolveRequests_.push_back(instance);
    pending_[id] = {instance, std::move(handler)};
    auto answer = answers_.find(instance.name);
    if (answer != answers_.end()) {
        const Answer scripted = answer->second;
        later([this, id, scripted] { completeResolve(id, scripted.resolution, scripted.error); });
    }
    return id;
}

void ScriptedBonjourBrowser::cancelResolve(ResolveId id)
{
    pending_.erase(id);
}

void ScriptedBonjourBrowser::reconfirmRecord(const BonjourRecordCheck& record)
{
    reconfirmed_.push_back(record);
}

void ScriptedBonjourBrowser::announce(const BonjourInstance& instance)
{
    later([this, instance] {
        if (browsing_ && instance.type == type_ && listener_.found)
            listener_.found(instance);
    });
}

void ScriptedBonjourBrowser::withdraw(const BonjourInstance& instance)
{
    later([this, instance] {
        if (browsing_ && instance.type == type_ && listener_.removed)
            listener_.removed(instance);
    });
}

void ScriptedBonjourBrowser::setResolution(const QString& name, std::optional<BonjourResolution> resolution,
                                           QString error)
{
    answers_[name] = Answer{std::move(resolution), std::move(error)};
}

void ScriptedBonjourBrowser::completeResolve(ResolveId id, std::optional<BonjourResolution> resolution,
                                             const QString& error)
{
    auto found = pending_.find(id);
    if (found == pending_.end())
        return;
    ResolveHandler handler = std::move(found->second.second);
    pending_.erase(found);
    if (handler)
        handler(std::move(resolution), error);
}

void ScriptedBonjourBrowser::setUnavailable(const QString& reason)
{
    unavailableReason_ = reason;
    if (!reason.isEmpty() && browsing_ && listener_.unavailable)
        listener_.unavailable(reason);
}

std::vector<ScriptedBonjourBrowser::PendingResolve> ScriptedBonjourBrowser::pendingResolves() const
{
    std::vector<PendingResolve> list;
    for (const auto& [id, entry] : pending_)
        list.push_back({id, entry.first});
    return list;
}

} // namespace lc
