#pragma once

// The boards the home page's device switcher offers: its own discovery beacon every second and the
// Bonjour browse, each result merged into HomeManger::discoveryListArray by address. Whenever the list
// changes, `changed` runs on a later turn of the main queue. Main thread only.

#include "app/channel/UDPBroadcastConnection.h"
#include "app/core/Device.h"
#include "app/core/Service.h"
#include "platform/foundation/Clock.h"

#include <QHostAddress>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace lc {

class HomeDeviceList {
public:
    static constexpr char kDiscoveryWord[] = "Lumacaster2Lumacaster2Lumacaster2";
    static constexpr quint16 kDiscoveryPort = 20002;
    static constexpr Duration kBroadcastPeriod{1000};

    // Where the beacon goes and where replies are heard; tests use loopback ports of their own.
    struct BeaconSettings {
        QHostAddress destination = QHostAddress(QHostAddress::Broadcast);
        quint16 port = kDiscoveryPort;
        std::optional<quint16> destinationPort;
    };

    HomeDeviceList();
    explicit HomeDeviceList(BeaconSettings settings);
    ~HomeDeviceList();
    HomeDeviceList(const HomeDeviceList&) = delete;
    HomeDeviceList& operator=(const HomeDeviceList&) = delete;

    std::function<void()> changed;

    // Empties the list and takes over the Bonjour callbacks.
    void restartDiscovery();
    // Opens the beacon socket (keeping the previous one when that fails) and (re)starts the timer.
    void startBroadcast();
    void stopBroadcast();
    void sendBroadcast();

    void handleDiscoveryReply(const QString& ip, int port, const QByteArray& data);
    void bonjourServiceFound(const Service& service);
    void bonjourServiceRemoved(const Device& device);
    void checkService(const Service& service);

    bool isBroadcasting() const { return broadcastTimer_.isActive(); }
    UDPBroadcastConnection* broadcastSender() const { return broadcastSender_.get(); }

private:
    void notifyChanged();

    BeaconSettings settings_;
    std::unique_ptr<UDPBroadcastConnection> broadcastSender_;
    Timer broadcastTimer_;
    // Replies and Bonjour results that arrive after the list is gone are dropped.
    QObject context_;
};

} // namespace lc
