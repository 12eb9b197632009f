#include "app/nettest/TestModeHandshake.h"

#include "app/core/ReplyParsers.h"
#include "app/nettest/NetworkTestManger.h"

#include <algorithm>

namespace lc {

TestModeHandshake::TestModeHandshake(QObject* parent) : QObject(parent)
{
    for (QTimer* timer : {&clientTimer_, &startTimer_, &timeoutTimer_})
        timer->setSingleShot(true);
    connect(&clientTimer_, &QTimer::timeout, this, [this] {
        client_ = std::make_unique<LCUDPClient>(address_, NetworkTestManger::environment().testPort);
        client_->setDelegate(this, this);
    });
    // The time-out runs before the command leaves, so that no answer can come before it.
    connect(&startTimer_, &QTimer::timeout, this, [this] {
        timeoutTimer_.start(kTimeoutMs);
        sendStart();
    });
    connect(&timeoutTimer_, &QTimer::timeout, this, [this] { finish(Outcome::noAnswer); });
}

TestModeHandshake::~TestModeHandshake() = default;

void TestModeHandshake::start(const QString& address, Timing timing, std::function<void(Outcome)> done)
{
    cancel();
    address_ = address;
    timing_ = timing;
    done_ = std::move(done);
    // The client is made before the command leaves, whichever delay is the longer.
    clientTimer_.start(timing.clientDelayMs);
    startTimer_.start(std::max(timing.startDelayMs, timing.clientDelayMs));
}

void TestModeHandshake::cancel()
{
    clientTimer_.stop();
    startTimer_.stop();
    timeoutTimer_.stop();
    done_ = nullptr;
    if (client_)
        client_->close();
}

void TestModeHandshake::sendStart()
{
    if (!client_)
        return;
    const int port = NetworkTestManger::environment().testPort;
    if (timing_.stopFirst)
        client_->sendUDP(QString::fromUtf8(networkTestDatagram(port, QLatin1String(kNetworkTestStop))));
    client_->sendUDP(QString::fromUtf8(networkTestDatagram(port, QLatin1String(kNetworkTestStart))));
}

void TestModeHandshake::receiveData(const QByteArray& data, const UdpEndpoint&)
{
    if (!timeoutTimer_.isActive())
        return;
    const QString action = getNetworkTestResult(replyText(data));
    if (action.isEmpty())
        return;
    if (action == QLatin1String(kNetworkTestReady))
        finish(Outcome::ready);
    else if (action == QLatin1String(kNetworkTestInuse))
        finish(Outcome::inUse);
    else
        finish(Outcome::otherAnswer);
}

void TestModeHandshake::finish(Outcome outcome)
{
    auto done = std::move(done_);
    cancel();
    if (done)
        done(outcome);
}

} // namespace lc
