#pragma once

// The last page of the network test: every row of the run, the board told to leave test mode each time
// the page is shown, and Retry, which asks the same board into test mode again (1 s later, waiting 5 s for
// its answer) and starts a new run at the ping page when it is ready.

#include "app/nettest/LCUDPClient.h"
#include "app/nettest/NetworkTestPage.h"
#include "app/nettest/NetworkTestTableCell.h"

#include <QTimer>

#include <memory>

class QLabel;
class QPushButton;

namespace lc {

class NetworkTestResultView : public QWidget {
    Q_OBJECT
public:
    explicit NetworkTestResultView(QWidget* parent = nullptr);
    QLabel* ipText() const { return ipText_; }
    QLabel* deviceNameText() const { return deviceNameText_; }
    QPushButton* retryButton() const { return retryButton_; }
    NetworkTestResultTable* deviceListTableView() const { return table_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* titleImage_;
    QLabel* ipText_;
    QLabel* deviceNameText_;
    QPushButton* retryButton_;
    NetworkTestResultTable* table_;
};

class NetworkTestResultViewController : public NetworkTestPage, public LCUDPClientDelegate {
    Q_OBJECT
public:
    static constexpr int kRetryDelayMs = 1000;
    static constexpr int kHandshakeTimeoutMs = 5000;

    explicit NetworkTestResultViewController(QWidget* parent = nullptr);
    ~NetworkTestResultViewController() override;

    NetworkTestResultView* networkTestResultView() const { return networkTestResultView_; }
    bool isWaiting() const { return timeoutTimer_.isActive() || delaying_; }

    void didSelectRetry();
    void didBackClick() override;
    void receiveData(const QByteArray& data, const UdpEndpoint& endpoint) override;

protected:
    void viewDidAppear() override;
    void viewDidDisappear() override;

private:
    void sendStartCommand();
    void checkTimeout();
    void setRetryEnabled(bool enabled);

    NetworkTestResultView* networkTestResultView_;
    std::unique_ptr<LCUDPClient> targetUdpClient_;
    QTimer delayTimer_;
    QTimer timeoutTimer_;
    bool delaying_ = false;
};

} // namespace lc
