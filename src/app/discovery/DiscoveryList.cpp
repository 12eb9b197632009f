#include "app/discovery/DiscoveryList.h"

#include "app/channel/NsdManager.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/core/PairCode.h"
#include "app/core/ReplyParsers.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QPointer>

namespace lc {

namespace {

QString withPairCode(const QString& name, const QString& pairCode)
{
    return name + QStringLiteral(" (") + pairCode + QStringLiteral(")");
}

} // namespace

DiscoveryList::DiscoveryList() : DiscoveryList(BeaconSettings()) {}

DiscoveryList::DiscoveryList(BeaconSettings settings) : settings_(std::move(settings)) {}

DiscoveryList::~DiscoveryList() = default;

void DiscoveryList::later(std::function<void()> work)
{
    MainQueue::async(&context_, std::move(work));
}

void DiscoveryList::startBroadcast()
{
    LC_ASSERT_MAIN_THREAD();
    auto handler = [this, context = QPointer<QObject>(&context_)](const QString& ip, int port, const QByteArray& data) {
        // A reply that arrives after the list is gone is dropped.
        if (context)
            handleDiscoveryReply(ip, port, data);
    };
    auto errorHandler = [](const ConnectionError& error) {
        LC_LOG_ERROR("[DiscoveryList] Error: {}", error.description());
    };
    ConnectionError error{ConnectionError::Kind::createSocketFailed};
    auto connection = UDPBroadcastConnection::make(settings_.port, true, std::move(handler), std::move(errorHandler),
                                                   &error, settings_.destination, settings_.destinationPort);
    if (connection) {
        broadcastSender_ = std::move(connection);
    } else {
        LC_LOG_ERROR("[DiscoveryList] Error: {}", error.description());
    }
    if (showDiscoveryProblem) {
        // Without the beacon socket no board can answer: the user learns why, and that the code still works.
        showDiscoveryProblem(broadcastSender_ ? QString()
                                              : Localization::localized(QStringLiteral("DiscoveryPortBusyDescription"))
                                                    .arg(settings_.port));
    }
    broadcastTimer_.start(kBroadcastPeriod, true, [this] { sendBroadcast(); });
}

void DiscoveryList::stopBroadcast()
{
    LC_ASSERT_MAIN_THREAD();
    broadcastTimer_.stop();
    broadcastSender_.reset();
}

void DiscoveryList::sendBroadcast()
{
    if (!broadcastSender_)
        return;
    if (auto error = broadcastSender_->sendBroadcast(QString::fromLatin1(kDiscoveryWord)))
        LC_LOG_ERROR("[DiscoveryList] Send Broadcast Error: {}", error->description());
}

void DiscoveryList::restartDiscovery()
{
    LC_ASSERT_MAIN_THREAD();
    HomeManger::shared().discoveryListArray.clear();
    later([this] {
        NsdManager::shared().startBrowsing(false);
        filterDevices();
        if (hideProgressIndicator)
            hideProgressIndicator();
    });
    NsdManager& nsd = NsdManager::shared();
    nsd.serviceCallback = [this, context = QPointer<QObject>(&context_)](const Service& service) {
        if (context)
            bonjourServiceFound(service);
    };
    nsd.serviceRemoveCallback = [this, context = QPointer<QObject>(&context_)](const Device& device) {
        if (context)
            bonjourServiceRemoved(device);
    };
}

void DiscoveryList::handleDiscoveryReply(const QString& ip, int, const QByteArray& data)
{
    const QString text = replyText(data);
    const DiscoveryDeviceName reply = getDiscoveryDeviceName(text);
    const QString pairCode = pairCodeFromIP(ip);
    if (!reply.name.isEmpty() && !pairCode.isEmpty())
        checkService(Service{withPairCode(reply.name, pairCode), ip, reply.uid});
    if (const std::optional<HostInfo> host = parseHostInfo(text))
        checkService(Service{host->displayName, host->address, host->uid});
}

void DiscoveryList::bonjourServiceFound(const Service& service)
{
    // Unlike a reply, an address without a pair code (IPv6) is still listed, with empty brackets.
    const QString ip = service.ip.value_or(QString());
    checkService(Service{withPairCode(service.name.value_or(QString()), pairCodeFromIP(ip)), service.ip, service.uid});
}

void DiscoveryList::bonjourServiceRemoved(const Device& device)
{
    HomeManger::shared().discoveryListArray.removeIf([&](const Service& entry) { return entry.ip == device.ip; });
    filterDevices();
}

void DiscoveryList::checkService(const Service& service)
{
    LC_ASSERT_MAIN_THREAD();
    QList<Service>& list = HomeManger::shared().discoveryListArray;
    bool matched = false;
    bool renamed = false;
    for (Service& entry : list) {
        if (entry.ip != service.ip)
            continue;
        matched = true;
        if (entry.name != service.name) {
            entry.name = service.name;
            renamed = true;
        }
    }
    if (!matched) {
        LC_LOG_INFO("[DiscoveryList] UDP connection received from {}: {} ", service.ip.value_or(QString()),
                    service.name.value_or(QString()));
        list.append(service);
    }
    if (!matched || renamed)
        scheduleFilterAndHideProgress();
}

void DiscoveryList::scheduleFilterAndHideProgress()
{
    later([this] {
        filterDevices();
        if (hideProgressIndicator)
            hideProgressIndicator();
    });
}

void DiscoveryList::filterDevices()
{
    LC_ASSERT_MAIN_THREAD();
    QList<Service>& list = HomeManger::shared().discoveryListArray;
    if (filterText_.isEmpty()) {
        filterPeerListArray_ = list;
    } else {
        const QString needle = filterText_.toLower();
        filterPeerListArray_.clear();
        for (const Service& entry : list)
            if (entry.name.value_or(QString()).toLower().contains(needle))
                filterPeerListArray_.append(entry);
    }
    sortServicesByFavorite(list);
    sortServicesByFavorite(filterPeerListArray_);
    later([this] {
        if (reloadDeviceList)
            reloadDeviceList();
    });
}

void DiscoveryList::openFilter()
{
    isFiltering_ = true;
    later([this] {
        filterText_.clear();
        if (toggleFilterPanel)
            toggleFilterPanel(true);
    });
}

void DiscoveryList::closeFilter()
{
    isFiltering_ = false;
    later([this] {
        filterText_.clear();
        filterDevices();
        if (toggleFilterPanel)
            toggleFilterPanel(false);
    });
}

int DiscoveryList::numberOfRows() const
{
    return static_cast<int>(isFiltering_ ? filterPeerListArray_.size()
                                         : HomeManger::shared().discoveryListArray.size());
}

std::optional<Service> DiscoveryList::serviceAt(int row) const
{
    const QList<Service>& list = isFiltering_ ? filterPeerListArray_ : HomeManger::shared().discoveryListArray;
    if (row < 0 || row >= list.size())
        return std::nullopt;
    return list.at(row);
}

bool DiscoveryList::showsFavorite(int row) const
{
    const std::optional<Service> service = serviceAt(row);
    return service && service->uid && HomeManger::shared().isFavorite(*service->uid);
}

} // namespace lc
