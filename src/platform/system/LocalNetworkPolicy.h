#pragma once

// Whether the system lets this program reach the local network. Some systems ask the user and can deny
// it; the only way to learn of a denial is to browse for a Bonjour type and watch the browser report it.
// Linux has no such permission, so its policy can never deny; the scripted double can.

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace lc {

class LocalNetworkPolicyBrowser {
public:
    enum class State {
        setup,
        ready,
        waitingPolicyDenied, // the system refused the browse by policy: access is denied
        waitingOther,        // waiting for any other reason
        failed,
        cancelled,
    };

    virtual ~LocalNetworkPolicyBrowser() = default;
    // Browses for `serviceType`; every state change reaches `onState` on the main thread.
    virtual void start(const QString& serviceType, std::function<void(State)> onState) = 0;
    // No state reaches `onState` after this returns.
    virtual void cancel() = 0;
};

class LocalNetworkPolicy {
public:
    virtual ~LocalNetworkPolicy() = default;
    // False where nothing can deny local-network access, so that nobody waits for a browser.
    virtual bool canDeny() const = 0;
    virtual std::unique_ptr<LocalNetworkPolicyBrowser> makeBrowser() = 0;

    static LocalNetworkPolicy& shared();
    // Tests install a double; nullptr restores this system's policy.
    static void setShared(LocalNetworkPolicy* policy);
};

// Linux: no local-network permission exists.
class OpenLocalNetworkPolicy final : public LocalNetworkPolicy {
public:
    bool canDeny() const override { return false; }
    std::unique_ptr<LocalNetworkPolicyBrowser> makeBrowser() override;
};

// A policy whose browsers report what the test says, as a system with the permission would.
class ScriptedLocalNetworkPolicy final : public LocalNetworkPolicy {
public:
    ScriptedLocalNetworkPolicy();
    ~ScriptedLocalNetworkPolicy() override;
    bool canDeny() const override { return true; }
    std::unique_ptr<LocalNetworkPolicyBrowser> makeBrowser() override;

    // Reported by every browser started from now on, right after it starts (on a later turn of the
    // main queue); none when unset, so that only the time limit answers.
    void setStateOnStart(std::optional<LocalNetworkPolicyBrowser::State> state) { stateOnStart_ = state; }
    // Sends `state` to every running browser now.
    void report(LocalNetworkPolicyBrowser::State state);
    int browsersStarted() const { return started_; }
    int browsersRunning() const;
    QString lastServiceType() const { return lastServiceType_; }

private:
    class Browser;
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::optional<LocalNetworkPolicyBrowser::State> stateOnStart_;
    int started_ = 0;
    QString lastServiceType_;
    friend class Browser;
};

} // namespace lc
