#include "app/nettest/NetworkPortTestViewController.h"

#include "app/channel/NsdManager.h"
#include "app/channel/UDPBroadcastConnection.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/core/ReplyParsers.h"
#include "app/nettest/NetworkScanViewController.h"
#include "app/nettest/NetworkTestManger.h"
#include "app/nettest/NetworkTestResultViewController.h"
#include "app/ui/PageScroller.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QScrollArea>
#include <QHostAddress>
#include <QPushButton>
#include <QTcpSocket>
#include <QVBoxLayout>

namespace lc {

namespace {

constexpr int kNamedPorts = static_cast<int>(kAllNetworkPorts.size());
constexpr int kTableTopGap = 20;
constexpr int kTableBottomGap = 10;

} // namespace

NetworkPortTestView::NetworkPortTestView(QWidget* parent)
    : NetworkTestStepView(QStringLiteral("NetworkScanStep3Title"), true, parent), table_(new NetworkTestResultTable(this))
{
}

void NetworkPortTestView::layoutContent()
{
    const int top = contentTop() + kTableTopGap;
    const int bottom = stopButton()->geometry().top() - kTableBottomGap;
    table_->setGeometry(kMargin, top, width() - 2 * kMargin, std::max(0, bottom - top));
}

NetworkPortTestViewController::NetworkPortTestViewController(QWidget* parent)
    : NetworkTestPage(QStringLiteral("NetworkScaningTitle"), parent), networkPortTestView_(new NetworkPortTestView(this))
{
    setObjectName(QStringLiteral("NetworkPortTestViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // On a screen with less free height than the page, the page scrolls under the toolbar.
    layout->addWidget(makePageScroller(networkPortTestView_, kViewHeight, this));
    networkPortTestView_->setDelegate(this);
    const auto& environment = NetworkTestManger::environment();
    for (int port = environment.firstProbePort; port <= environment.lastProbePort; ++port)
        udpPortArray_.push_back(port);
    timeoutTimer_.setSingleShot(true);
    broadcastTimer_.setInterval(kBroadcastIntervalMs);
    QObject::connect(&broadcastTimer_, &QTimer::timeout, this, [this] { sendBroadcast(); });
}

NetworkPortTestViewController::~NetworkPortTestViewController()
{
    stop();
}

int NetworkPortTestViewController::stepCount() const
{
    return kNamedPorts + static_cast<int>(udpPortArray_.size());
}

int NetworkPortTestViewController::percent() const
{
    return static_cast<int>(static_cast<float>(finishedPort_) / static_cast<float>(stepCount()) * 100.0f);
}

void NetworkPortTestViewController::viewDidAppear()
{
    networkPortTestView_->loadingImage()->startRotationAnimation();
    if (!isStopped_ || left_)
        return;
    resultArray_.clear();
    NetworkTestManger::shared().resultArray += {
        NetworkTestResult::separator(),
        NetworkTestResult::heading(Localization::localized(QStringLiteral("NetworkTestPortTitlte"))),
    };
    portIndex_ = 0;
    finishedPort_ = 0;
    inProbePhase_ = false;
    networkPortTestView_->setProgress(0);
    isStopped_ = false;
    startTcpPortTest();
}

void NetworkPortTestViewController::viewDidDisappear()
{
    stop();
}

void NetworkPortTestViewController::stop()
{
    isStopped_ = true;
    timeoutTimer_.stop();
    QObject::disconnect(&timeoutTimer_, nullptr, this, nullptr);
    broadcastTimer_.stop();
    broadcastSender_.reset();
    if (tcpClient_) {
        tcpClient_->disconnect(this);
        tcpClient_->abort();
        tcpClient_->deleteLater();
    }
    if (targetUdpClient_)
        targetUdpClient_->close();
}

void NetworkPortTestViewController::startTcpPortTest()
{
    if (isStopped_)
        return;
    if (portIndex_ >= kNamedPorts) {
        portIndex_ = 0;
        inProbePhase_ = true;
        startUDPPortTest();
        return;
    }
    const NetworkPort port = kAllNetworkPorts[static_cast<size_t>(portIndex_)];
    LC_LOG_INFO("[NetworkPortTest] Start TCP test port {}", caseName(port));
    switch (port) {
    case NetworkPort::udpListener:
        createBroadcastSender();
        break;
    case NetworkPort::airplayMDNS:
        startBonjourCheck();
        break;
    default:
        startTcpCheck(port);
        break;
    }
}

void NetworkPortTestViewController::startTcpCheck(NetworkPort port)
{
    auto* socket = new QTcpSocket(this);
    tcpClient_ = socket;
    auto buffer = std::make_shared<QByteArray>();
    const bool needsAck = port == NetworkPort::nsdService;
    QObject::disconnect(&timeoutTimer_, nullptr, this, nullptr);
    QObject::connect(&timeoutTimer_, &QTimer::timeout, this, [this, port, buffer, needsAck] {
        tcpCheckEnded(port, false,
                      needsAck && !buffer->isEmpty() ? QStringLiteral("no ack: '%1'").arg(QString::fromUtf8(*buffer))
                                                     : QStringLiteral("timed out"));
    });
    // Connecting and the "ack" share one 5 s limit each; the timer restarts once connected.
    timeoutTimer_.start(kCheckTimeoutMs);
    QObject::connect(socket, &QTcpSocket::connected, this, [this, socket, port, needsAck] {
        LC_LOG_INFO("[NetworkPortTest] TCPClient port connected: {}", rawValue(port));
        if (!needsAck) {
            tcpCheckEnded(port, true, {});
            return;
        }
        timeoutTimer_.start(kCheckTimeoutMs);
        if (socket->write("hi\n") != 3)
            tcpCheckEnded(port, false, QStringLiteral("send failed: ") + socket->errorString());
    });
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, port, buffer] {
        const QByteArray bytes = socket->readAll();
        for (char byte : bytes) {
            if (byte != '\n') {
                buffer->append(byte);
                continue;
            }
            // Only a line that is exactly "ack"; any other line is dropped and the wait goes on.
            if (*buffer == "ack") {
                LC_LOG_INFO("[NetworkPortTest] TCPClient port {} ack received", rawValue(port));
                tcpCheckEnded(port, true, {});
                return;
            }
            buffer->clear();
        }
    });
    QObject::connect(socket, &QTcpSocket::errorOccurred, this, [this, socket, port](QAbstractSocket::SocketError) {
        // The board closing after its answer is not a failure of a check already ended.
        if (tcpClient_ == socket)
            tcpCheckEnded(port, false, socket->errorString());
    });
    socket->connectToHost(HomeManger::shared().networkTestIP, static_cast<quint16>(rawValue(port)));
}

void NetworkPortTestViewController::tcpCheckEnded(NetworkPort port, bool succeeded, const QString& error)
{
    timeoutTimer_.stop();
    QObject::disconnect(&timeoutTimer_, nullptr, this, nullptr);
    if (tcpClient_) {
        QTcpSocket* socket = tcpClient_;
        tcpClient_ = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    if (!succeeded)
        LC_LOG_ERROR("[NetworkPortTest] socket connected error: port {} {}", rawValue(port), error);
    endPort(succeeded);
}

void NetworkPortTestViewController::createBroadcastSender()
{
    const QPointer<NetworkPortTestViewController> page(this);
    ConnectionError error(ConnectionError::Kind::underlying);
    const auto& environment = NetworkTestManger::environment();
    broadcastSender_ = UDPBroadcastConnection::make(
        environment.testPort, true,
        [page](const QString& ip, int, const QByteArray&) {
            // Any datagram from the board's own address passes, whatever it holds.
            if (page && !page->isStopped_ && ip == HomeManger::shared().networkTestIP)
                page->endBroadcastCheck(true);
        },
        [](const ConnectionError& failure) {
            LC_LOG_ERROR("[NetworkPortTest] UDPBroadcast Error: {}", failure.description());
        },
        &error, QHostAddress(environment.broadcastAddress), environment.testPort);
    if (!broadcastSender_)
        LC_LOG_ERROR("[NetworkPortTest] UDPBroadcast error: {}", error.description());
    broadcastTimer_.start();
    QObject::disconnect(&timeoutTimer_, nullptr, this, nullptr);
    QObject::connect(&timeoutTimer_, &QTimer::timeout, this, [this] { endBroadcastCheck(false); });
    timeoutTimer_.start(kCheckTimeoutMs);
}

void NetworkPortTestViewController::sendBroadcast()
{
    if (!broadcastSender_)
        return;
    if (const auto failure = broadcastSender_->sendBroadcast(QString::fromLatin1(kDiscoveryWord)))
        LC_LOG_ERROR("[NetworkPortTest] Send Broadcast error: {}", failure->description());
}

void NetworkPortTestViewController::endBroadcastCheck(bool succeeded)
{
    timeoutTimer_.stop();
    QObject::disconnect(&timeoutTimer_, nullptr, this, nullptr);
    broadcastTimer_.stop();
    // Released on a later turn: this may run inside the socket's own reply handler.
    if (broadcastSender_)
        MainQueue::async([sender = std::shared_ptr<UDPBroadcastConnection>(broadcastSender_.release())] {});
    endPort(succeeded);
}

void NetworkPortTestViewController::startBonjourCheck()
{
    QObject::disconnect(&timeoutTimer_, nullptr, this, nullptr);
    QObject::connect(&timeoutTimer_, &QTimer::timeout, this, [this] {
        NsdManager::shared().serviceCallback = nullptr;
        NsdManager::shared().stop();
        endPort(false);
    });
    timeoutTimer_.start(kCheckTimeoutMs);
    NsdManager& browser = NsdManager::shared();
    browser.startBrowsing(true);
    const QPointer<NetworkPortTestViewController> page(this);
    browser.serviceCallback = [page](const Service& service) {
        if (!page || page->isStopped_ || !service.ip || *service.ip != HomeManger::shared().networkTestIP)
            return;
        if (!page->timeoutTimer_.isActive())
            return;
        page->timeoutTimer_.stop();
        QObject::disconnect(&page->timeoutTimer_, nullptr, page, nullptr);
        // The browser and this callback are let go on a later turn: this runs inside the callback.
        MainQueue::async(page, [page] {
            NsdManager::shared().serviceCallback = nullptr;
            NsdManager::shared().stop();
            page->endPort(true);
        });
    };
}

void NetworkPortTestViewController::endPort(bool succeeded)
{
    if (isStopped_)
        return;
    appendPortResult(kAllNetworkPorts[static_cast<size_t>(portIndex_)], succeeded);
    ++portIndex_;
    updateProgress();
    reloadResultTable();
    // The next check starts on a later turn, so that no chain of checks grows the stack.
    MainQueue::async(this, [this] { startTcpPortTest(); });
}

void NetworkPortTestViewController::startUDPPortTest()
{
    if (isStopped_)
        return;
    if (portIndex_ < static_cast<int>(udpPortArray_.size())) {
        const int port = udpPortArray_[static_cast<size_t>(portIndex_)];
        LC_LOG_INFO("[NetworkPortTest] Start UDP test port {}", port);
        if (targetUdpClient_)
            targetUdpClient_->close();
        targetUdpClient_ = std::make_unique<LCUDPClient>(HomeManger::shared().networkTestIP, static_cast<quint16>(port));
        targetUdpClient_->setDelegate(this, this);
        sendPortTest(port);
        reloadResultTable();
        return;
    }
    // The result page sends the "stop".
    if (targetUdpClient_)
        targetUdpClient_->close();
    isStopped_ = true;
    switchWindowContent(new NetworkTestResultViewController);
}

void NetworkPortTestViewController::sendPortTest(int port)
{
    QTimer::singleShot(kProbeDelayMs, this, [this, port] {
        if (isStopped_ || !targetUdpClient_ || targetUdpClient_->port() != port)
            return;
        QObject::disconnect(&timeoutTimer_, nullptr, this, nullptr);
        QObject::connect(&timeoutTimer_, &QTimer::timeout, this, [this, port] { probeTimedOut(port); });
        timeoutTimer_.start(kProbeTimeoutMs);
        targetUdpClient_->sendUDP(QString::fromUtf8(networkTestDatagram(port, QLatin1String(kNetworkTestSyn))));
    });
}

void NetworkPortTestViewController::probeTimedOut(int port)
{
    if (isStopped_)
        return;
    QObject::disconnect(&timeoutTimer_, nullptr, this, nullptr);
    LC_LOG_INFO("[NetworkPortTest] socket timeout {}", port);
    appendUDPPortResult(port, false);
    ++portIndex_;
    updateProgress();
    startUDPPortTest();
}

void NetworkPortTestViewController::receiveData(const QByteArray& data, const UdpEndpoint&)
{
    if (isStopped_ || !inProbePhase_)
        return;
    const NetworkTestPort reply = getNetworkTestPort(replyText(data));
    if (reply.action.isEmpty() || portIndex_ >= static_cast<int>(udpPortArray_.size()))
        return;
    const int port = udpPortArray_[static_cast<size_t>(portIndex_)];
    if (reply.action != QLatin1String(kNetworkTestAck) || reply.port != port)
        return;
    LC_LOG_INFO("[NetworkPortTest] socket connected {}", port);
    timeoutTimer_.stop();
    QObject::disconnect(&timeoutTimer_, nullptr, this, nullptr);
    appendUDPPortResult(port, true);
    ++portIndex_;
    updateProgress();
    startUDPPortTest();
}

void NetworkPortTestViewController::append(const NetworkTestResult& row)
{
    NetworkTestManger::shared().resultArray.append(row);
    resultArray_.append(row);
}

void NetworkPortTestViewController::appendPortResult(NetworkPort port, bool isSuccess)
{
    if (!category(port).isEmpty())
        append(NetworkTestResult::heading(category(port)));
    append(NetworkTestResult::outcome(name(port) + QLatin1Char(' ') + QString::number(rawValue(port)), isSuccess));
}

void NetworkPortTestViewController::appendUDPPortResult(int port, bool isSuccess)
{
    append(NetworkTestResult::outcome(QStringLiteral("[WebRTC] ") + QString::number(port), isSuccess));
}

void NetworkPortTestViewController::updateProgress()
{
    ++finishedPort_;
    networkPortTestView_->setProgress(percent());
}

void NetworkPortTestViewController::reloadResultTable()
{
    NetworkTestResultTable* table = networkPortTestView_->deviceListTableView();
    table->setRows(resultArray_);
    MainQueue::async(this, [table] { table->scrollToBottom(); });
}

void NetworkPortTestViewController::leave()
{
    if (left_)
        return;
    left_ = true;
    stop();
    sendStopDatagram();
    switchWindowContent(new NetworkScanViewController);
}

void NetworkPortTestViewController::didSelectStop() { leave(); }
void NetworkPortTestViewController::didBackClick() { leave(); }

} // namespace lc
