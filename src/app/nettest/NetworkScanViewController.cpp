#include "app/nettest/NetworkScanViewController.h"

#include "app/channel/NsdManager.h"
#include "app/channel/UDPBroadcastConnection.h"
#include "app/core/BoardListMerge.h"
#include "app/core/HomeManger.h"
#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/core/StringHelpers.h"
#include "app/nettest/NetworkIPTestViewController.h"
#include "app/nettest/NetworkTestManger.h"
#include "app/ui/BusyIndicator.h"
#include "app/ui/ButtonStyles.h"
#include "app/ui/Palette.h"
#include "app/ui/PageScroller.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QScrollArea>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace lc {

namespace {

constexpr QSize kTitleImageSize{384, 211};
constexpr int kMargin = 21;

} // namespace

NetworkScanView::NetworkScanView(QWidget* parent)
    : QWidget(parent), titleImage_(new QLabel(this)), scanDescriptionText_(new QLabel(this)), ipText_(new QLineEdit(this)),
      startButton_(new QPushButton(this)), connectDeviceText_(new QLabel(this)), deviceListTableView_(new QListWidget(this))
{
    // The page's own colour, also where it scrolls on a small screen.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, colorWithHex(u"383C60"));
    setPalette(background);
    titleImage_->setPixmap(ImageAsset::pixmap(QStringLiteral("ScaningNetwork"), kTitleImageSize));
    titleImage_->setScaledContents(true);
    scanDescriptionText_->setText(Localization::localized(QStringLiteral("NetworkScanDescription")));
    scanDescriptionText_->setWordWrap(true);
    QPalette white = scanDescriptionText_->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    scanDescriptionText_->setPalette(white);
    ipText_->setObjectName(QStringLiteral("ipText"));
    ipText_->setPlaceholderText(QStringLiteral("0.0.0.0"));
    startButton_->setObjectName(QStringLiteral("startButton"));
    startButton_->setText(Localization::localized(QStringLiteral("NetworkScanStartButton")));
    startButton_->setFocusPolicy(Qt::StrongFocus);
    connectDeviceText_->setText(Localization::localized(QStringLiteral("ConnectDevices")));
    QPalette dim = connectDeviceText_->palette();
    dim.setColor(QPalette::WindowText, colorWithHex(u"FFFFFF", 0.85));
    connectDeviceText_->setPalette(dim);
    deviceListTableView_->setObjectName(QStringLiteral("deviceListTableView"));
    deviceListTableView_->setStyleSheet(QStringLiteral("QListWidget { background: #4b507a; color: white; border: none; }"
                                                       "QListWidget::item { height: 40px; padding-left: 12px; }"
                                                       "QListWidget::item:selected { background: #5b6090; }"
                                                       "QListWidget:focus { border: 2px solid #25ffff; }"));
}

void NetworkScanView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int centre = width() / 2;
    const int contentWidth = width() - 2 * kMargin;
    titleImage_->setGeometry(centre - kTitleImageSize.width() / 2, 74, kTitleImageSize.width(), kTitleImageSize.height());
    const int descriptionTop = 74 + kTitleImageSize.height() + 25;
    scanDescriptionText_->setGeometry(kMargin, descriptionTop, contentWidth, 40);
    const int ipTop = descriptionTop + 40 + 7;
    startButton_->setGeometry(width() - kMargin - 124, ipTop, 124, 24);
    ipText_->setGeometry(kMargin, ipTop, contentWidth - 124 - 10, 24);
    connectDeviceText_->setGeometry(kMargin, ipTop + 24 + 16, contentWidth, 20);
    const int listTop = ipTop + 24 + 16 + 20 + 6;
    deviceListTableView_->setGeometry(kMargin, listTop, contentWidth, std::max(0, height() - listTop - 20));
}

NetworkScanViewController::NetworkScanViewController(QWidget* parent)
    : NetworkTestPage(QStringLiteral("NetworkScanTitle"), parent), networkScanView_(new NetworkScanView(this))
{
    setObjectName(QStringLiteral("NetworkScanViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // On a screen with less free height than the page, the page scrolls under the toolbar.
    layout->addWidget(makePageScroller(networkScanView_, kViewHeight, this));
    broadcastTimer_.setInterval(kBroadcastIntervalMs);
    QObject::connect(&broadcastTimer_, &QTimer::timeout, this, [this] {
        if (broadcastSender_)
            if (const auto failure = broadcastSender_->sendBroadcast(QString::fromLatin1(kDiscoveryWord)))
                LC_LOG_ERROR("[NetworkScan] Send Broadcast error: {}", failure->description());
    });
    QObject::connect(networkScanView_->startButton(), &QPushButton::clicked, this, [this] { didSelectStart(); });
    QObject::connect(networkScanView_->ipText(), &QLineEdit::returnPressed, this, [this] { didSelectStart(); });
    QObject::connect(networkScanView_->ipText(), &QLineEdit::textChanged, this, [this] { updateStartButton(); });
    QObject::connect(networkScanView_->deviceListTableView(), &QListWidget::currentRowChanged, this,
                     [this](int row) { selectDevice(row); });
    updateStartButton();
}

// Nothing to reach out to here: the timers and sockets go with the page, and the browser's callback
// holds the page weakly. The window may be torn down with the application.
NetworkScanViewController::~NetworkScanViewController() = default;

void NetworkScanViewController::viewDidAppear()
{
    restartDiscovery();
    startBroadcast();
    networkScanView_->ipText()->setFocus();
}

void NetworkScanViewController::viewDidDisappear()
{
    handshake_.cancel();
    stopBroadcast();
    NsdManager::shared().serviceCallback = nullptr;
    showWaiting(false);
}

void NetworkScanViewController::restartDiscovery()
{
    NsdManager& browser = NsdManager::shared();
    browser.startBrowsing(false);
    HomeManger::shared().discoveryListArray.clear();
    reloadDeviceTable();
    const QPointer<NetworkScanViewController> page(this);
    browser.serviceCallback = [page](const Service& found) {
        if (page)
            page->checkService(bonjourBoard(found));
    };
}

void NetworkScanViewController::startBroadcast()
{
    const QPointer<NetworkScanViewController> page(this);
    ConnectionError error(ConnectionError::Kind::underlying);
    const auto& environment = NetworkTestManger::environment();
    auto sender = UDPBroadcastConnection::make(
        environment.testPort, true,
        [page](const QString& ip, int, const QByteArray& data) {
            if (!page)
                return;
            for (const Service& service : servicesFromDiscoveryReply(ip, data))
                page->checkService(service);
        },
        [](const ConnectionError& failure) { LC_LOG_ERROR("[NetworkScan] UDPBroadcast Error: {}", failure.description()); },
        &error, QHostAddress(environment.broadcastAddress), environment.testPort);
    if (sender)
        broadcastSender_ = std::move(sender);
    else
        LC_LOG_ERROR("[NetworkScan] UDPBroadcast error: {}", error.description());
    broadcastTimer_.start();
}

void NetworkScanViewController::stopBroadcast()
{
    broadcastTimer_.stop();
    if (broadcastSender_)
        MainQueue::async([sender = std::shared_ptr<UDPBroadcastConnection>(broadcastSender_.release())] {});
}

void NetworkScanViewController::checkService(const Service& service)
{
    QList<Service>& list = HomeManger::shared().discoveryListArray;
    const ServiceMerge merge = mergeService(list, service);
    if (merge.appended)
        LC_LOG_INFO("[NetworkScan] UDP connection received from {}: {} ", service.ip.value_or(QString()),
                    service.name.value_or(QString()));
    sortServicesByFavorite(list);
    if (merge.changed())
        reloadDeviceTable();
}

void NetworkScanViewController::reloadDeviceTable()
{
    QListWidget* table = networkScanView_->deviceListTableView();
    const QSignalBlocker blocker(table);
    const int current = table->currentRow();
    table->clear();
    HomeManger& home = HomeManger::shared();
    for (const Service& service : home.discoveryListArray) {
        QString text = service.name.value_or(QString());
        if (service.uid && home.isFavorite(*service.uid))
            text = QStringLiteral("★ ") + text;
        table->addItem(text);
    }
    if (current >= 0 && current < table->count())
        table->setCurrentRow(current);
}

void NetworkScanViewController::selectDevice(int row)
{
    const QList<Service>& list = HomeManger::shared().discoveryListArray;
    if (row >= 0 && row < list.size() && list[row].ip && list[row].name) {
        networkScanView_->ipText()->setText(*list[row].ip);
        HomeManger::shared().networkTestDevice = *list[row].name;
    }
    updateStartButton();
}

void NetworkScanViewController::updateStartButton()
{
    QPushButton* start = networkScanView_->startButton();
    if (isValidIPv4(networkScanView_->ipText()->text()))
        applyOutlineStyle(start, colorWithHex(u"3F446D"), Qt::white, 12);
    else
        applyClippedOutlineStyle(start, colorWithHex(u"3F446D"), colorWithHex(u"FFFFFF", 0.35), 12);
}

void NetworkScanViewController::didSelectStart()
{
    const QString address = networkScanView_->ipText()->text();
    if (!isValidIPv4(address) || isWaiting())
        return;
    showWaiting(true);
    stopBroadcast();
    HomeManger::shared().networkTestIP = address;
    handshake_.start(address, {.clientDelayMs = kClientDelayMs, .startDelayMs = kStartDelayMs, .stopFirst = true},
                     [this](TestModeHandshake::Outcome outcome) { handshakeEnded(outcome); });
}

void NetworkScanViewController::handshakeEnded(TestModeHandshake::Outcome outcome)
{
    showWaiting(false);
    switch (outcome) {
    case TestModeHandshake::Outcome::ready:
        switchWindowContent(new NetworkIPTestViewController);
        break;
    case TestModeHandshake::Outcome::inUse:
        showNetworkTestAlert("NetworkTestInuseDescription");
        startBroadcast();
        break;
    case TestModeHandshake::Outcome::noAnswer:
        startBroadcast();
        showNetworkTestAlert("NetworkTestTimeoutDescription");
        break;
    case TestModeHandshake::Outcome::otherAnswer:
        // An answer of another kind (a computer that hears its own command) ends the wait without a test.
        LC_LOG_INFO("[NetworkScan] {} answered neither ready nor inuse: no test mode, Start is ready again",
                    HomeManger::shared().networkTestIP);
        break;
    }
}

void NetworkScanViewController::showWaiting(bool waiting)
{
    // The board may take seconds to answer: Start says that it is working until it does.
    QPushButton* start = networkScanView_->startButton();
    start->setEnabled(!waiting);
    setBusy(start, waiting, BusyPlace::corner);
}

void NetworkScanViewController::didBackClick()
{
    if (auto& make = makeDiscoveryPage())
        switchWindowContent(make());
}

} // namespace lc
