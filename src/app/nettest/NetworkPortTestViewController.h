#pragma once

// Step 3 of the network test: checks the board's ten named ports one after the other (a broadcast check
// of its UDP listener, a Bonjour check of its AirPlay service, TCP connections, with the "hi"/"ack"
// exchange on the control port), then probes its UDP ports 65435 to 65535 one at a time, and hands over
// to the result page. Every outcome is a row of its own table and of the run's result table. Nothing
// here waits on the main thread: connections and probes report through the event loop.

#include "app/nettest/LCUDPClient.h"
#include "app/nettest/NetworkPort.h"
#include "app/nettest/NetworkTestPage.h"
#include "app/nettest/NetworkTestStepView.h"
#include "app/nettest/NetworkTestTableCell.h"

#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

class QTcpSocket;

namespace lc {

class UDPBroadcastConnection;

class NetworkPortTestView : public NetworkTestStepView {
    Q_OBJECT
public:
    explicit NetworkPortTestView(QWidget* parent = nullptr);
    NetworkTestResultTable* deviceListTableView() const { return table_; }

protected:
    void layoutContent() override;

private:
    NetworkTestResultTable* table_;
};

class NetworkPortTestViewController : public NetworkTestPage,
                                      public NetworkTestStepViewDelegate,
                                      public LCUDPClientDelegate {
    Q_OBJECT
public:
    static constexpr int kCheckTimeoutMs = 5000;
    static constexpr int kProbeTimeoutMs = 1000;
    static constexpr int kProbeDelayMs = 50;
    static constexpr int kBroadcastIntervalMs = 1000;
    static constexpr const char* kDiscoveryWord = "Lumacaster2Lumacaster2Lumacaster2";

    explicit NetworkPortTestViewController(QWidget* parent = nullptr);
    ~NetworkPortTestViewController() override;

    NetworkPortTestView* networkPortTestView() const { return networkPortTestView_; }
    const QList<NetworkTestResult>& resultArray() const { return resultArray_; }
    int finishedPort() const { return finishedPort_; }
    int stepCount() const;
    int percent() const;
    bool isStopped() const { return isStopped_; }

    void didSelectStop() override;
    void didBackClick() override;
    void receiveData(const QByteArray& data, const UdpEndpoint& endpoint) override;

protected:
    void viewDidAppear() override;
    void viewDidDisappear() override;

private:
    void startTcpPortTest();
    void startTcpCheck(NetworkPort port);
    void tcpCheckEnded(NetworkPort port, bool succeeded, const QString& error);
    void createBroadcastSender();
    void sendBroadcast();
    void endBroadcastCheck(bool succeeded);
    void startBonjourCheck();
    void endPort(bool succeeded);
    void startUDPPortTest();
    void sendPortTest(int port);
    void probeTimedOut(int port);
    void appendPortResult(NetworkPort port, bool isSuccess);
    void appendUDPPortResult(int port, bool isSuccess);
    void append(const NetworkTestResult& row);
    void updateProgress();
    void reloadResultTable();
    void stop();
    void leave();

    NetworkPortTestView* networkPortTestView_;
    std::unique_ptr<UDPBroadcastConnection> broadcastSender_;
    QTimer broadcastTimer_;
    QTimer timeoutTimer_;
    std::unique_ptr<LCUDPClient> targetUdpClient_;
    QPointer<QTcpSocket> tcpClient_;
    std::vector<int> udpPortArray_;
    int portIndex_ = 0;
    int finishedPort_ = 0;
    bool isStopped_ = true;
    bool inProbePhase_ = false;
    bool left_ = false;
    QList<NetworkTestResult> resultArray_;
};

} // namespace lc
