#pragma once

// Bonjour browsing through the Avahi daemon. Avahi calls back on a thread of its own (AvahiThreadedPoll);
// every result is copied and handed to the main thread. When the daemon is not running, the browser says
// so through unavailableReason() and the listener, and starts browsing once the daemon appears.

#include "platform/network/BonjourBrowser.h"

#include <memory>
#include <vector>

struct AvahiStringList;

namespace lc {

class AvahiBonjourBrowser final : public BonjourBrowser {
public:
    AvahiBonjourBrowser();
    ~AvahiBonjourBrowser() override;

    void browse(const QString& type, const QString& domain, Listener listener) override;
    void stopBrowsing() override;
    ResolveId resolve(const BonjourInstance& instance, ResolveHandler handler) override;
    void cancelResolve(ResolveId id) override;
    void reconfirmRecord(const BonjourRecordCheck& record) override;
    QString unavailableReason() const override;

    // A resolved instance's TXT strings as entries, in record order (the fuzz target reads through it too).
    static std::vector<BonjourTxtEntry> txtEntries(AvahiStringList* list);

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

} // namespace lc
