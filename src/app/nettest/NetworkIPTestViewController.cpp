#include "app/nettest/NetworkIPTestViewController.h"

#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/nettest/NetworkDownloadTestViewController.h"
#include "app/nettest/NetworkScanViewController.h"
#include "app/nettest/NetworkTestManger.h"
#include "app/ui/PageScroller.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QScrollArea>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

namespace lc {

namespace {

// Shortest text that reads back as the same value, with one decimal for whole numbers ("0.0", "33.3").
QString decimal(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

NetworkIPTestViewController::NetworkIPTestViewController(QWidget* parent)
    : NetworkTestPage(QStringLiteral("NetworkScaningTitle"), parent),
      networkIPTestView_(new NetworkIPTestView(QStringLiteral("NetworkScanStep1Title"), false, this))
{
    setObjectName(QStringLiteral("NetworkIPTestViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // On a screen with less free height than the page, the page scrolls under the toolbar.
    layout->addWidget(makePageScroller(networkIPTestView_, kViewHeight, this));
    networkIPTestView_->setDelegate(this);
}

QList<NetworkTestResult> NetworkIPTestViewController::rows(const PingResult& result)
{
    const bool measured = result.hasSummary;
    const auto text = [](const char* key) { return Localization::localized(QLatin1String(key)); };
    return {
        NetworkTestResult::separator(),
        NetworkTestResult::heading(QStringLiteral("ping：")),
        NetworkTestResult::outcome(text("NetworkTestSendPackage"), measured, QString::number(result.packetsSent)),
        NetworkTestResult::outcome(text("NetworkTestReceivePackage"), measured, QString::number(result.packetsReceived)),
        NetworkTestResult::outcome(text("NetworkTestPackageLost"), measured && result.packetsLost <= kLossLimitPercent,
                                   decimal(result.packetsLost) + QLatin1Char('%')),
        NetworkTestResult::outcome(text("NetworkTestTime"), measured && result.avgTime <= kTimeLimitMs,
                                   decimal(result.avgTime) + QStringLiteral(" ms")),
    };
}

void NetworkIPTestViewController::viewDidAppear()
{
    startPing();
    networkIPTestView_->loadingImage()->startRotationAnimation();
}

void NetworkIPTestViewController::startPing()
{
    if (pinging_)
        return;
    pinging_ = true;
    const QString host = HomeManger::shared().networkTestIP;
    const int count = NetworkTestManger::environment().pingCount;
    QPointer<NetworkIPTestViewController> page(this);
    // The ping blocks its thread for about a second a request; the outcome comes back to the main
    // thread, where the result table lives.
    QThreadPool::globalInstance()->start([page, host, count] {
        const std::optional<PingResult> result = NetworkTestManger::shared().ping(host, count);
        MainQueue::async([page, result] {
            if (page)
                page->pingDidFinish(result);
        });
    });
}

void NetworkIPTestViewController::pingDidFinish(const std::optional<PingResult>& result)
{
    pinging_ = false;
    // A page left with Stop or Back writes nothing: a newer run may already own the table.
    if (left_)
        return;
    if (!result) {
        LC_LOG_ERROR("[NetworkIPTestViewController] the ping tool could not be run");
        NetworkTestManger::shared().resultArray = rows(PingResult{HomeManger::shared().networkTestIP});
    } else {
        NetworkTestManger::shared().networkTestPingResult = *result;
        LC_LOG_INFO("[NetworkIPTestViewController] result.packetsSent {}", result->packetsSent);
        LC_LOG_INFO("[NetworkIPTestViewController] result.packetsReceived {}", result->packetsReceived);
        LC_LOG_INFO("[NetworkIPTestViewController] result.packetsLost {:f}", result->packetsLost);
        LC_LOG_INFO("[NetworkIPTestViewController] result.packetLossPercent {:f}", result->packetLossPercent);
        LC_LOG_INFO("[NetworkIPTestViewController] result.avgTime {:f}", result->avgTime);
        LC_LOG_INFO("[NetworkIPTestViewController] result.jitter {:f}", result->jitter);
        NetworkTestManger::shared().resultArray = rows(*result);
    }
    switchWindowContent(new NetworkDownloadTestViewController);
}

void NetworkIPTestViewController::leave()
{
    if (left_)
        return;
    left_ = true;
    sendStopDatagram();
    switchWindowContent(new NetworkScanViewController);
}

void NetworkIPTestViewController::didSelectStop() { leave(); }
void NetworkIPTestViewController::didBackClick() { leave(); }

} // namespace lc
