#include "platform/system/LocalNetworkPolicy.h"

#include "platform/foundation/MainQueue.h"

#include <QList>

#include <algorithm>

namespace lc {
namespace {

LocalNetworkPolicy* installed = nullptr;

class ReadyBrowser final : public LocalNetworkPolicyBrowser {
public:
    void start(const QString&, std::function<void(State)> onState) override
    {
        auto alive = alive_;
        MainQueue::async([alive, onState = std::move(onState)] {
            if (*alive)
                onState(State::ready);
        });
    }
    void cancel() override { *alive_ = false; }

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace

LocalNetworkPolicy& LocalNetworkPolicy::shared()
{
    if (installed)
        return *installed;
    static OpenLocalNetworkPolicy open;
    return open;
}

void LocalNetworkPolicy::setShared(LocalNetworkPolicy* policy)
{
    installed = policy;
}

std::unique_ptr<LocalNetworkPolicyBrowser> OpenLocalNetworkPolicy::makeBrowser()
{
    return std::make_unique<ReadyBrowser>();
}

struct ScriptedLocalNetworkPolicy::Shared {
    QList<std::shared_ptr<std::function<void(LocalNetworkPolicyBrowser::State)>>> running;
};

class ScriptedLocalNetworkPolicy::Browser final : public LocalNetworkPolicyBrowser {
public:
    Browser(ScriptedLocalNetworkPolicy& policy) : policy_(policy), shared_(policy.shared_) {}
    ~Browser() override { cancel(); }

    void start(const QString& serviceType, std::function<void(State)> onState) override
    {
        ++policy_.started_;
        policy_.lastServiceType_ = serviceType;
        handler_ = std::make_shared<std::function<void(State)>>(std::move(onState));
        shared_->running << handler_;
        if (const auto state = policy_.stateOnStart_) {
            MainQueue::async([weak = std::weak_ptr(handler_), state = *state] {
                if (const auto handler = weak.lock())
                    (*handler)(state);
            });
        }
    }

    void cancel() override
    {
        if (!handler_)
            return;
        shared_->running.removeAll(handler_);
        handler_.reset();
    }

private:
    ScriptedLocalNetworkPolicy& policy_;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<std::function<void(State)>> handler_;
};

ScriptedLocalNetworkPolicy::ScriptedLocalNetworkPolicy() : shared_(std::make_shared<Shared>()) {}

ScriptedLocalNetworkPolicy::~ScriptedLocalNetworkPolicy() = default;

std::unique_ptr<LocalNetworkPolicyBrowser> ScriptedLocalNetworkPolicy::makeBrowser()
{
    return std::make_unique<Browser>(*this);
}

void ScriptedLocalNetworkPolicy::report(LocalNetworkPolicyBrowser::State state)
{
    // A handler may cancel its browser (and others) while this runs.
    const auto handlers = shared_->running;
    for (const auto& handler : handlers) {
        if (shared_->running.contains(handler))
            (*handler)(state);
    }
}

int ScriptedLocalNetworkPolicy::browsersRunning() const
{
    return static_cast<int>(shared_->running.size());
}

} // namespace lc
