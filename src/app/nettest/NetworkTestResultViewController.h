#pragma once

// The last page of the network test: every row of the run, the board told to leave test mode each time
// the page is shown, and Retry, which asks the same board into test mode again (1 s later, waiting 5 s for
// its answer) and starts a new run at the ping page when it is ready.

#include "app/nettest/NetworkTestPage.h"
#include "app/nettest/NetworkTestTableCell.h"
#include "app/nettest/TestModeHandshake.h"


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

class NetworkTestResultViewController : public NetworkTestPage {
    Q_OBJECT
public:
    static constexpr int kRetryDelayMs = 1000;
    static constexpr int kHandshakeTimeoutMs = TestModeHandshake::kTimeoutMs;

    explicit NetworkTestResultViewController(QWidget* parent = nullptr);
    ~NetworkTestResultViewController() override;

    NetworkTestResultView* networkTestResultView() const { return networkTestResultView_; }
    bool isWaiting() const { return handshake_.isRunning(); }

    void didSelectRetry();
    void didBackClick() override;

protected:
    void viewDidAppear() override;
    void viewDidDisappear() override;

private:
    void handshakeEnded(TestModeHandshake::Outcome outcome);
    void setRetryEnabled(bool enabled);

    NetworkTestResultView* networkTestResultView_;
    TestModeHandshake handshake_;
};

} // namespace lc
