#pragma once

// Step 1 of the network test: pings the board under test, writes the first rows of the run's result
// table and goes on to the download speed page. Stop and Back end the board's test mode and return to a
// fresh board selection page; a ping still running then finishes unseen.

#include "app/nettest/NetworkTestPage.h"
#include "app/nettest/NetworkTestResult.h"
#include "app/nettest/NetworkTestStepView.h"
#include "app/nettest/PingResult.h"

#include <optional>

namespace lc {

using NetworkIPTestView = NetworkTestStepView;

class NetworkIPTestViewController : public NetworkTestPage, public NetworkTestStepViewDelegate {
    Q_OBJECT
public:
    static constexpr double kLossLimitPercent = 25.0;
    static constexpr double kTimeLimitMs = 50.0;

    explicit NetworkIPTestViewController(QWidget* parent = nullptr);

    NetworkIPTestView* networkIPTestView() const { return networkIPTestView_; }
    bool isPinging() const { return pinging_; }

    void didSelectStop() override;
    void didBackClick() override;

    // The rows of a ping: every row fails when the tool gave no summary.
    static QList<NetworkTestResult> rows(const PingResult& result);

protected:
    void viewDidAppear() override;

private:
    void startPing();
    void pingDidFinish(const std::optional<PingResult>& result);
    void leave();

    NetworkIPTestView* networkIPTestView_;
    bool pinging_ = false;
    bool left_ = false;
};

} // namespace lc
