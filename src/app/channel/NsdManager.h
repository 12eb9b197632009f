#pragma once

// Finds boards that announce themselves with Bonjour, next to the broadcast discovery: browses one
// service type, resolves every instance it sees, and hands each result to its owner as a Service.
// One process-wide instance; main thread only.

#include "app/core/Service.h"
#include "app/core/Device.h"
#include "platform/foundation/Clock.h"
#include "platform/network/BonjourBrowser.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace lc {

class NsdManager {
public:
    static constexpr char kBoardServiceType[] = "_quillpath._tcp.";
    static constexpr char kAirPlayServiceType[] = "_airplay._tcp.";
    static constexpr char kReconfirmInterface[] = "en0";
    static constexpr char kUidKey[] = "uid";
    static constexpr Duration kResolveTimeout{5000};

    // The control channel's attempt in progress, which a failed resolution of the board it goes to aborts.
    struct ConnectionAttempt {
        std::function<bool()> isConnecting;
        std::function<void()> disconnect;
        // The name of the board being connected; another board's failure leaves the attempt alone.
        std::function<QString()> boardName;
    };

    static NsdManager& shared();
    // Tests: drop the instance (and its browser); the next shared() starts afresh.
    static void resetShared();

    // The browser to use; without one the Avahi back end is made on the first start.
    void setBrowser(std::unique_ptr<BonjourBrowser> browser);
    void setConnectionAttempt(ConnectionAttempt attempt) { connectionAttempt_ = std::move(attempt); }

    void startBrowsing(bool airplay);
    void stop();

    // Set by the owner; kept until replaced.
    std::function<void(const Service&)> serviceCallback;
    std::function<void(const Device&)> serviceRemoveCallback;

    const std::vector<BonjourInstance>& services() const { return services_; }
    const QList<Device>& devices() const { return devices_; }
    bool isBrowsing() const { return browsing_; }
    // Empty while Bonjour works; otherwise why it does not (for example, no Avahi daemon).
    QString unavailableReason() const;

    // What a board's instance name becomes in the reconfirmed PTR record, in DNS wire format.
    static QByteArray reconfirmRecordData(const QString& serviceName);

private:
    NsdManager() = default;

    BonjourBrowser& browser();
    void didFind(const BonjourInstance& instance);
    void didRemove(const BonjourInstance& instance);
    void didResolveAddress(const BonjourInstance& instance, const BonjourResolution& resolution);
    void didNotResolve(const BonjourInstance& instance, const QString& error);
    void reconfirmRecord(const QString& serviceName);

    std::unique_ptr<BonjourBrowser> browser_;
    bool browsing_ = false;
    std::vector<BonjourInstance> services_;
    QList<Device> devices_;
    std::map<BonjourBrowser::ResolveId, std::unique_ptr<Timer>> resolveTimers_;
    ConnectionAttempt connectionAttempt_;
};

} // namespace lc
