#include "app/home/HomeDeviceList.h"

#include "app/channel/NsdManager.h"
#include "app/core/BoardListMerge.h"
#include "app/core/HomeManger.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QPointer>

namespace lc {

HomeDeviceList::HomeDeviceList() : HomeDeviceList(BeaconSettings()) {}

HomeDeviceList::HomeDeviceList(BeaconSettings settings) : settings_(std::move(settings)) {}

HomeDeviceList::~HomeDeviceList() = default;

void HomeDeviceList::notifyChanged()
{
    MainQueue::async(&context_, [this] {
        if (changed)
            changed();
    });
}

void HomeDeviceList::restartDiscovery()
{
    LC_ASSERT_MAIN_THREAD();
    NsdManager& nsd = NsdManager::shared();
    nsd.startBrowsing(false);
    HomeManger::shared().discoveryListArray.clear();
    // The discovery page takes the callbacks back when it appears again.
    nsd.serviceCallback = [this, context = QPointer<QObject>(&context_)](const Service& service) {
        if (context)
            bonjourServiceFound(service);
    };
    nsd.serviceRemoveCallback = [this, context = QPointer<QObject>(&context_)](const Device& device) {
        if (context)
            bonjourServiceRemoved(device);
    };
}

void HomeDeviceList::startBroadcast()
{
    LC_ASSERT_MAIN_THREAD();
    auto handler = [this, context = QPointer<QObject>(&context_)](const QString& ip, int port, const QByteArray& data) {
        if (context)
            handleDiscoveryReply(ip, port, data);
    };
    auto errorHandler = [](const ConnectionError& error) {
        LC_LOG_ERROR("[HomeViewController] UDPBroadcast Error: {}", error.description());
    };
    ConnectionError error{ConnectionError::Kind::createSocketFailed};
    auto connection = UDPBroadcastConnection::make(settings_.port, true, std::move(handler), std::move(errorHandler),
                                                   &error, settings_.destination, settings_.destinationPort);
    if (connection)
        broadcastSender_ = std::move(connection);
    else
        LC_LOG_ERROR("[HomeViewController] UDPBroadcast error: {}", error.description());
    broadcastTimer_.start(kBroadcastPeriod, true, [this] { sendBroadcast(); });
}

void HomeDeviceList::stopBroadcast()
{
    LC_ASSERT_MAIN_THREAD();
    broadcastTimer_.stop();
    broadcastSender_.reset();
}

void HomeDeviceList::sendBroadcast()
{
    if (!broadcastSender_)
        return;
    if (broadcastSender_->sendBroadcast(QString::fromLatin1(kDiscoveryWord)))
        LC_LOG_ERROR("[HomeViewController] Send Broadcast error");
}

void HomeDeviceList::handleDiscoveryReply(const QString& ip, int, const QByteArray& data)
{
    for (const Service& service : servicesFromDiscoveryReply(ip, data))
        checkService(service);
}

void HomeDeviceList::bonjourServiceFound(const Service& service)
{
    checkService(bonjourBoard(service));
}

void HomeDeviceList::bonjourServiceRemoved(const Device& device)
{
    HomeManger::shared().discoveryListArray.removeIf([&](const Service& entry) { return entry.ip == device.ip; });
    notifyChanged();
}

void HomeDeviceList::checkService(const Service& service)
{
    LC_ASSERT_MAIN_THREAD();
    if (mergeService(HomeManger::shared().discoveryListArray, service).changed())
        notifyChanged();
}

} // namespace lc
