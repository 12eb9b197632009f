#pragma once

// The first page of the network test: lists the boards that answer on the network (the discovery
// broadcast and Bonjour), takes a picked board or a typed IPv4 address, and asks that board into test
// mode ("stop", then "start" on UDP 20002). "ready" leads to the ping page; "inuse" or no answer within
// 5 s gives an alert and the scan goes on. Back returns to the discovery page.

#include "app/core/Service.h"
#include "app/nettest/NetworkTestPage.h"
#include "app/nettest/TestModeHandshake.h"

#include <QTimer>

#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace lc {

class UDPBroadcastConnection;

class NetworkScanView : public QWidget {
    Q_OBJECT
public:
    explicit NetworkScanView(QWidget* parent = nullptr);
    QLineEdit* ipText() const { return ipText_; }
    QPushButton* startButton() const { return startButton_; }
    QListWidget* deviceListTableView() const { return deviceListTableView_; }
    QLabel* connectDeviceText() const { return connectDeviceText_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* titleImage_;
    QLabel* scanDescriptionText_;
    QLineEdit* ipText_;
    QPushButton* startButton_;
    QLabel* connectDeviceText_;
    QListWidget* deviceListTableView_;
};

class NetworkScanViewController : public NetworkTestPage {
    Q_OBJECT
public:
    static constexpr int kBroadcastIntervalMs = 1000;
    static constexpr int kClientDelayMs = 1000;
    static constexpr int kStartDelayMs = 2000;
    static constexpr int kTimeoutMs = TestModeHandshake::kTimeoutMs;
    static constexpr const char* kDiscoveryWord = "Lumacaster2Lumacaster2Lumacaster2";

    explicit NetworkScanViewController(QWidget* parent = nullptr);
    ~NetworkScanViewController() override;

    NetworkScanView* networkScanView() const { return networkScanView_; }
    bool isScanning() const { return broadcastTimer_.isActive(); }
    bool isWaiting() const { return handshake_.isRunning(); }

    void didSelectStart();
    void didBackClick() override;
    void selectDevice(int row);

protected:
    void viewDidAppear() override;
    void viewDidDisappear() override;

private:
    void restartDiscovery();
    void startBroadcast();
    void stopBroadcast();
    void checkService(const Service& service);
    void reloadDeviceTable();
    void updateStartButton();
    void handshakeEnded(TestModeHandshake::Outcome outcome);
    // Start is greyed and spins from the click until the board's answer (or its absence) is known.
    void showWaiting(bool waiting);

    NetworkScanView* networkScanView_;
    std::unique_ptr<UDPBroadcastConnection> broadcastSender_;
    TestModeHandshake handshake_;
    QTimer broadcastTimer_;
};

} // namespace lc
