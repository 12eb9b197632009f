#pragma once

// The boards this computer can see, as the discovery page's table and the home page's switcher show
// them: the beacon that asks boards to answer every second, the two reply forms, the Bonjour results of
// NsdManager, the merge of each result into HomeManger::discoveryListArray by address, removal, the
// discovery page's filter and the order (favourites first). Main thread only.
// The page that shows the list hooks in through the callbacks below; each runs on a later turn of the
// main queue.

#include "app/channel/UDPBroadcastConnection.h"
#include "app/core/Device.h"
#include "app/core/Service.h"
#include "platform/foundation/Clock.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace lc {

class BoardList {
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

    BoardList();
    explicit BoardList(BeaconSettings settings);
    ~BoardList();
    BoardList(const BoardList&) = delete;
    BoardList& operator=(const BoardList&) = delete;

    // The list (or what the filter lets through) changed: the page shows it again.
    std::function<void()> reloadDeviceList;
    // A search settled: the restarted browse began, or a reply added or renamed a board.
    std::function<void()> hideProgressIndicator;
    std::function<void(bool isFiltering)> toggleFilterPanel;
    // Why boards cannot answer the beacon (the reply port is taken), or empty once they can. Called at once.
    std::function<void(const QString& problem)> showDiscoveryProblem;

    // Empties the list and takes the Bonjour callbacks over from whichever page had them; browsing
    // (re)starts on the next turn.
    void restartDiscovery();
    // Opens the beacon socket (keeping the previous one when that fails) and (re)starts the 1 s timer.
    void startBroadcast();
    void stopBroadcast();
    void sendBroadcast();

    void handleDiscoveryReply(const QString& ip, int port, const QByteArray& data);
    void bonjourServiceFound(const Service& service);
    void bonjourServiceRemoved(const Device& device);
    void checkService(const Service& service);
    // Filters and orders the list, then reloads the page.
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
    // Queued work and the network's callbacks are bound to it: nothing runs once the list is gone.
    QObject context_;
};

} // namespace lc
