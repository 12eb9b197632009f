#pragma once

// The test double of BonjourBrowser: the test announces and withdraws instances and decides how each
// resolution ends. Deliveries happen on a later turn of the main queue, as with the real back end.

#include "platform/network/BonjourBrowser.h"

#include <map>
#include <memory>
#include <vector>

namespace lc {

class ScriptedBonjourBrowser final : public BonjourBrowser {
public:
    struct PendingResolve {
        ResolveId id;
        BonjourInstance instance;
    };

    ScriptedBonjourBrowser();
    ~ScriptedBonjourBrowser() override;

    void browse(const QString& type, const QString& domain, Listener listener) override;
    void stopBrowsing() override;
    ResolveId resolve(const BonjourInstance& instance, ResolveHandler handler) override;
    void cancelResolve(ResolveId id) override;
    void reconfirmRecord(const BonjourRecordCheck& record) override;
    QString unavailableReason() const override { return unavailableReason_; }

    // Script: what the "network" does. Announcements reach only a running browse of the same type.
    void announce(const BonjourInstance& instance);
    void withdraw(const BonjourInstance& instance);
    // Resolutions of an instance name answer with this once asked; without one they stay pending.
    void setResolution(const QString& name, std::optional<BonjourResolution> resolution, QString error = {});
    void completeResolve(ResolveId id, std::optional<BonjourResolution> resolution, const QString& error = {});
    void setUnavailable(const QString& reason);

    // What the code under test asked for.
    bool isBrowsing() const { return browsing_; }
    QString browsedType() const { return type_; }
    QString browsedDomain() const { return domain_; }
    int browseCount() const { return browseCount_; }
    std::vector<PendingResolve> pendingResolves() const;
    const std::vector<BonjourInstance>& resolveRequests() const { return resolveRequests_; }
    const std::vector<BonjourRecordCheck>& reconfirmedRecords() const { return reconfirmed_; }

private:
    struct Answer {
        std::optional<BonjourResolution> resolution;
        QString error;
    };
    void later(std::function<void()> work);

    bool browsing_ = false;
    QString type_;
    QString domain_;
    int browseCount_ = 0;
    Listener listener_;
    QString unavailableReason_;
    ResolveId nextId_ = 1;
    std::map<ResolveId, std::pair<BonjourInstance, ResolveHandler>> pending_;
    std::map<QString, Answer> answers_;
    std::vector<BonjourInstance> resolveRequests_;
    std::vector<BonjourRecordCheck> reconfirmed_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace lc
