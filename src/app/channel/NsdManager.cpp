#include "app/channel/NsdManager.h"

#include "app/channel/SocketManager.h"
#include "app/core/BoardText.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/network/AvahiBonjourBrowser.h"

#include <QStringDecoder>

namespace lc {

namespace {

std::unique_ptr<NsdManager>& instance()
{
    static std::unique_ptr<NsdManager> manager;
    return manager;
}

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> uidFromTxt(const BonjourResolution& resolution)
{
    if (!resolution.hasTxt)
        return std::nullopt;
    for (const BonjourTxtEntry& entry : resolution.txt) {
        const std::optional<QString> key = strictUtf8(entry.key);
        if (!key)
            continue;
        if (!entry.value) {
            LC_LOG_WARN("[NsdManager] TXT Record key {} has NSNull value", *key);
            continue;
        }
        const std::optional<QString> value = strictUtf8(*entry.value);
        if (value && !value->isEmpty() && *key == QLatin1String(NsdManager::kUidKey))
            return value;
    }
    return std::nullopt;
}

} // namespace

NsdManager& NsdManager::shared()
{
    auto& manager = instance();
    if (!manager) {
        manager.reset(new NsdManager);
        // A failed resolution aborts the control channel's attempt in progress, as a failed connect would.
        manager->setConnectionAttempt({[] { return SocketManager::shared().isConnecting(); },
                                       [] { SocketManager::shared().disconnect(); },
                                       [] { return SocketManager::shared().clientName.value_or(QString()); }});
    }
    return *manager;
}

void NsdManager::resetShared()
{
    instance().reset();
}

void NsdManager::setBrowser(std::unique_ptr<BonjourBrowser> browser)
{
    browser_ = std::move(browser);
}

BonjourBrowser& NsdManager::browser()
{
    if (!browser_)
        browser_ = std::make_unique<AvahiBonjourBrowser>();
    return *browser_;
}

QString NsdManager::unavailableReason() const
{
    return browser_ ? browser_->unavailableReason() : QString();
}

void NsdManager::startBrowsing(bool airplay)
{
    LC_ASSERT_MAIN_THREAD();
    stop();
    browsing_ = true;
    BonjourBrowser::Listener listener;
    listener.found = [this](const BonjourInstance& found) { didFind(found); };
    listener.removed = [this](const BonjourInstance& removed) { didRemove(removed); };
    listener.unavailable = [](const QString& reason) {
        LC_LOG_WARN("[NsdManager] Bonjour browsing unavailable, boards are found by broadcast only: {}", reason);
    };
    browser().browse(QString::fromLatin1(airplay ? kAirPlayServiceType : kBoardServiceType), QString(),
                     std::move(listener));
}

void NsdManager::stop()
{
    LC_ASSERT_MAIN_THREAD();
    if (browser_)
        browser_->stopBrowsing();
    browsing_ = false;
    for (const BonjourInstance& service : services_)
        reconfirmRecord(service.name);
    services_.clear();
    devices_.clear();
}

void NsdManager::didFind(const BonjourInstance& found)
{
    LC_ASSERT_MAIN_THREAD();
    LC_LOG_INFO("[NsdManager] service found:{}", found.name);
    services_.push_back(found);
    // The attempt outlives stop() and restarts: a late result is still recorded and delivered.
    auto holder = std::make_shared<BonjourBrowser::ResolveId>(0);
    auto settled = std::make_shared<bool>(false);
    const BonjourBrowser::ResolveId id =
        browser().resolve(found, [this, found, holder, settled](std::optional<BonjourResolution> resolution,
                                                                const QString& error) {
            if (*settled)
                return;
            *settled = true;
            resolveTimers_.erase(*holder);
            if (resolution)
                didResolveAddress(found, *resolution);
            else
                didNotResolve(found, error);
        });
    if (*settled)
        return;
    *holder = id;
    auto timer = std::make_unique<Timer>();
    timer->start(kResolveTimeout, false, [this, found, id, settled] {
        if (*settled)
            return;
        *settled = true;
        if (browser_)
            browser_->cancelResolve(id);
        auto node = resolveTimers_.extract(id); // the timer dies after this call returns
        didNotResolve(found, QStringLiteral("timed out"));
        MainQueue::async([timer = std::shared_ptr<Timer>(std::move(node.mapped()))] {});
    });
    resolveTimers_[id] = std::move(timer);
}

void NsdManager::didResolveAddress(const BonjourInstance& resolved, const BonjourResolution& resolution)
{
    LC_ASSERT_MAIN_THREAD();
    if (resolution.addresses.isEmpty())
        return;
    const QString ip = resolution.addresses.first();
    const std::optional<QString> uid = uidFromTxt(resolution);

    devices_.removeIf([&](const Device& device) { return device.ip && *device.ip == ip; });
    const QString name = boardText(resolved.name);
    Device device;
    device.name = name;
    device.ip = ip;
    device.uid = uid;
    device.status = MainControlStatus::connected;
    device.annotation = false;
    device.touch = false;
    device.visible = true;
    device.isRemoteUser = false;
    devices_.append(device);

    if (serviceCallback)
        serviceCallback(Service{name, ip, uid});
    LC_LOG_INFO("[NsdManager] didResolveAddress {}", ip);
}

void NsdManager::didNotResolve(const BonjourInstance& instance, const QString& error)
{
    LC_ASSERT_MAIN_THREAD();
    LC_LOG_ERROR("[NsdManager] didNotResolve");
    LC_LOG_DEBUG("[NsdManager] {} not resolved: {}", instance.name, error);
    // Only the board being connected: with several boards on the network, a record of another one that
    // does not resolve must not cancel what the user asked for.
    const bool sameBoard = !connectionAttempt_.boardName || connectionAttempt_.boardName() == boardText(instance.name);
    if (sameBoard && connectionAttempt_.isConnecting && connectionAttempt_.isConnecting()) {
        if (connectionAttempt_.disconnect)
            connectionAttempt_.disconnect();
        NotificationCenter::defaultCenter().post(QString::fromLatin1(SocketManager::kSocketConnectFailed));
    }
}

void NsdManager::didRemove(const BonjourInstance& removed)
{
    LC_ASSERT_MAIN_THREAD();
    LC_LOG_INFO("[NsdManager] service removed:{}", removed.name);
    std::erase(services_, removed);
    // Every address this name resolved to goes: a board seen on two networks must not linger on one. The
    // devices hold the name as it is shown.
    const QString shown = boardText(removed.name);
    QList<Device> gone;
    for (const Device& device : devices_)
        if (device.name && *device.name == shown)
            gone.append(device);
    devices_.removeIf([&](const Device& device) { return device.name && *device.name == shown; });
    for (const Device& device : gone)
        if (serviceRemoveCallback)
            serviceRemoveCallback(device);
}

QByteArray NsdManager::reconfirmRecordData(const QString& serviceName)
{
    QByteArray data;
    QList<QByteArray> labels{serviceName.toUtf8()};
    const QString fullName = QString::fromLatin1(kBoardServiceType) + QStringLiteral("local");
    for (const QString& part : fullName.split(QLatin1Char('.')))
        labels.append(part.toUtf8());
    for (const QByteArray& label : labels) {
        data.append(static_cast<char>(static_cast<quint8>(label.size())));
        data.append(label);
    }
    data.append('\0');
    return data;
}

void NsdManager::reconfirmRecord(const QString& serviceName)
{
    LC_ASSERT_MAIN_THREAD();
    BonjourRecordCheck record;
    record.interfaceName = QString::fromLatin1(kReconfirmInterface);
    record.fullName = QString::fromLatin1(kBoardServiceType) + QStringLiteral("local");
    record.recordType = 12; // PTR
    record.recordClass = 1; // IN
    record.data = reconfirmRecordData(serviceName);
    browser().reconfirmRecord(record);
}

} // namespace lc
