#pragma once

// Browsing and resolving DNS-SD (Bonjour) services. Results arrive on the main thread.
// Back ends: AvahiBonjourBrowser (the Avahi daemon over D-Bus) and ScriptedBonjourBrowser (tests).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace lc {

// One announcement of a service instance; the same name may be seen on several interfaces and protocols.
struct BonjourInstance {
    QString name;
    QString type;
    QString domain;
    int interfaceIndex = -1;  // -1: any
    int protocol = -1;        // -1: any, 0: IPv4, 1: IPv6 (as the back end reports it)

    bool operator==(const BonjourInstance&) const = default;
};

struct BonjourTxtEntry {
    QByteArray key;
    std::optional<QByteArray> value;  // absent: the key stood without "="
};

struct BonjourResolution {
    // Numeric host texts, IPv4 first; link-local IPv6 carries "%" and the interface name.
    QStringList addresses;
    quint16 port = 0;
    bool hasTxt = false;
    std::vector<BonjourTxtEntry> txt;
};

// A record the back end should verify and flush when nobody answers for it any more.
struct BonjourRecordCheck {
    QString interfaceName;  // the back end looks it up; unknown: any interface
    QString fullName;
    quint16 recordType = 0;
    quint16 recordClass = 0;
    QByteArray data;
};

class BonjourBrowser {
public:
    using ResolveId = quint64;

    struct Listener {
        std::function<void(const BonjourInstance&)> found;
        std::function<void(const BonjourInstance&)> removed;
        // Browsing cannot run or stopped running; the text says why, for a person.
        std::function<void(const QString&)> unavailable;
    };
    using ResolveHandler = std::function<void(std::optional<BonjourResolution>, const QString& error)>;

    virtual ~BonjourBrowser() = default;

    // Starts browsing for `type` in `domain` (empty: the default domain), replacing a running browse.
    virtual void browse(const QString& type, const QString& domain, Listener listener) = 0;
    virtual void stopBrowsing() = 0;
    // Resolves one instance; the handler is called once (unless cancelled), with a resolution or an error.
    virtual ResolveId resolve(const BonjourInstance& instance, ResolveHandler handler) = 0;
    virtual void cancelResolve(ResolveId id) = 0;
    virtual void reconfirmRecord(const BonjourRecordCheck& record) = 0;
    // Empty while browsing can work; otherwise why it cannot.
    virtual QString unavailableReason() const = 0;
};

} // namespace lc
