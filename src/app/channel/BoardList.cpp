#include "app/channel/BoardList.h"

#include "app/channel/NsdManager.h"
#include "app/core/BoardListMerge.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QPointer>

namespace lc {

BoardList::BoardList() : BoardList(BeaconSettings()) {}

BoardList::BoardList(BeaconSettings settings) : settings_(std::move(settings)) {}

BoardList::~BoardList() = default;

void BoardList::later(std::function<void()> work)
{
    MainQueue::async(&context_, std::move(work));
}

void BoardList::startBroadcast()
{
    LC_ASSERT_MAIN_THREAD();
    auto handler = [this, context = QPointer<QObject>(&context_)](const QString& ip, int port, const QByteArray& data) {
        // A reply that arrives after the list is gone is dropped.
        if (context)
            handleDiscoveryReply(ip, port, data);
    };
    auto errorHandler = [](const ConnectionError& error) {
        LC_LOG_ERROR("[BoardList] Error: {}", error.description());
    };
    ConnectionError error{ConnectionError::Kind::createSocketFailed};
    auto connection = UDPBroadcastConnection::make(settings_.port, true, std::move(handler), std::move(errorHandler),
                                                   &error, settings_.destination, settings_.destinationPort);
    if (connection) {
        // A broadcast reaches its sender too: our own beacon names no board, nor does another computer's.
        // Dropped before they are queued, ours costs no read and no handling each second, and another
        // computer's beacon no longer wakes the main thread between ours.
        connection->setIgnoredDatagram(QByteArray(kDiscoveryWord));
        broadcastSender_ = std::move(connection);
    } else {
        LC_LOG_ERROR("[BoardList] Error: {}", error.description());
    }
    if (showDiscoveryProblem) {
        // Without the beacon socket no board can answer: the user learns why, and that the code still works.
        showDiscoveryProblem(broadcastSender_ ? QString()
                                              : Localization::localized(QStringLiteral("DiscoveryPortBusyDescription"))
                                                    .arg(settings_.port));
    }
    broadcastTimer_.start(kBroadcastPeriod, true, [this] { sendBroadcast(); });
}

void BoardList::stopBroadcast()
{
    LC_ASSERT_MAIN_THREAD();
    broadcastTimer_.stop();
    broadcastSender_.reset();
}

void BoardList::sendBroadcast()
{
    if (!broadcastSender_)
        return;
    if (auto error = broadcastSender_->sendBroadcast(QString::fromLatin1(kDiscoveryWord)))
        LC_LOG_ERROR("[BoardList] Send Broadcast Error: {}", error->description());
}

void BoardList::restartDiscovery()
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

void BoardList::handleDiscoveryReply(const QString& ip, int, const QByteArray& data)
{
    for (const Service& service : servicesFromDiscoveryReply(ip, data))
        checkService(service);
}

void BoardList::bonjourServiceFound(const Service& service)
{
    checkService(bonjourBoard(service));
}

void BoardList::bonjourServiceRemoved(const Device& device)
{
    HomeManger::shared().discoveryListArray.removeIf([&](const Service& entry) { return entry.ip == device.ip; });
    filterDevices();
}

void BoardList::checkService(const Service& service)
{
    LC_ASSERT_MAIN_THREAD();
    const ServiceMerge merge = mergeService(HomeManger::shared().discoveryListArray, service);
    if (merge.appended)
        LC_LOG_INFO("[BoardList] UDP connection received from {}: {} ", service.ip.value_or(QString()),
                    service.name.value_or(QString()));
    if (merge.changed())
        scheduleFilterAndHideProgress();
}

void BoardList::scheduleFilterAndHideProgress()
{
    later([this] {
        filterDevices();
        if (hideProgressIndicator)
            hideProgressIndicator();
    });
}

void BoardList::filterDevices()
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

void BoardList::openFilter()
{
    isFiltering_ = true;
    later([this] {
        filterText_.clear();
        if (toggleFilterPanel)
            toggleFilterPanel(true);
    });
}

void BoardList::closeFilter()
{
    isFiltering_ = false;
    later([this] {
        filterText_.clear();
        filterDevices();
        if (toggleFilterPanel)
            toggleFilterPanel(false);
    });
}

int BoardList::numberOfRows() const
{
    return static_cast<int>(isFiltering_ ? filterPeerListArray_.size()
                                         : HomeManger::shared().discoveryListArray.size());
}

std::optional<Service> BoardList::serviceAt(int row) const
{
    const QList<Service>& list = isFiltering_ ? filterPeerListArray_ : HomeManger::shared().discoveryListArray;
    if (row < 0 || row >= list.size())
        return std::nullopt;
    return list.at(row);
}

bool BoardList::showsFavorite(int row) const
{
    const std::optional<Service> service = serviceAt(row);
    return service && service->uid && HomeManger::shared().isFavorite(*service->uid);
}

} // namespace lc
