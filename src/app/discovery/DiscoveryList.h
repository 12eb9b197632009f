#pragma once

// The board list of the discovery page: the beacon that asks boards to answer every second, the two
// reply forms, the Bonjour results of NsdManager, the merge of each result into
// HomeManger::discoveryListArray, removal, the filter and the order. Main thread only.
// The page's view hooks in through the three callbacks below.

#include "app/channel/UDPBroadcastConnection.h"
#include "app/core/Service.h"
#include "app/core/Device.h"
#include "platform/foundation/Clock.h"

#include <QHostAddress>
#include <QObject>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace lc {

class DiscoveryList {
public:
    static constexpr char kDiscoveryWord[] = "Lumacaster2Lumacaster2Lumacaster2";
    static constexpr quint16 kDiscoveryPort = 20002;
    static constexpr Duration kBroadcastPeriod{1000};

    // Where the beacon goes and where replies are heard; tests use addresses and ports of their own.
    struct BeaconSettings {
        QHostAddress destination = QHostAddress(QHostAddress::Broadcast);
        quint16 port = kDiscoveryPort;                 // bound on every local address
        std::optional<quint16> destinationPort;        // default: port
    };

    DiscoveryList();
    explicit DiscoveryList(BeaconSettings settings);
    ~DiscoveryList();
    DiscoveryList(const DiscoveryList&) = delete;
    DiscoveryList& operator=(const DiscoveryList&) = delete;

    // View hooks, each run on a later turn of the main queue.
    std::function<void()> reloadDeviceList;
    std::function<void()> hideProgressIndicator;
    std::function<void(bool isFiltering)> toggleFilterPanel;
    // Why boards cannot answer the beacon (the reply port is taken), or empty once they can. Called at once.
    std::function<void(const QString& problem)> showDiscoveryProblem;

    // Opens the beacon socket (keeping the previous one when that fails) and (re)starts the 1 s timer.
    void startBroadcast();
    void stopBroadcast();
    void sendBroadcast();
    void restartDiscovery();

    void handleDiscoveryReply(const QString& ip, int port, const QByteArray& data);
    void bonjourServiceFound(const Service& service);
    void bonjourServiceRemoved(const Device& device);
    void checkService(const Service& service);
    void filterDevices();

    void setFilterText(const QString& text) { filterText_ = text; }
    QString filterText() const { return filterText_; }
    void openFilter();
    void closeFilter();
    bool isFiltering() const { return isFiltering_; }
    const QList<Service>& filterPeerListArray() const { return filterPeerListArray_; }

    // What the board table shows: the filtered list while the filter is open, else the whole list.
    int numberOfRows() const;
    std::optional<Service> serviceAt(int row) const;
    bool showsFavorite(int row) const;

    UDPBroadcastConnection* broadcastSender() const { return broadcastSender_.get(); }
    bool isBroadcasting() const { return broadcastTimer_.isActive(); }

private:
    void later(std::function<void()> work);
    void scheduleFilterAndHideProgress();

    BeaconSettings settings_;
    std::unique_ptr<UDPBroadcastConnection> broadcastSender_;
    Timer broadcastTimer_;
    bool isFiltering_ = false;
    QString filterText_;
    QList<Service> filterPeerListArray_;
    // Queued work and the board-list callbacks are bound to it: nothing runs once the list is gone.
    QObject context_;
};

} // namespace lc
