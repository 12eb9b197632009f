#include "app/nettest/NetworkTestResultViewController.h"

#include "app/core/HomeManger.h"
#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/nettest/NetworkIPTestViewController.h"
#include "app/nettest/NetworkScanViewController.h"
#include "app/nettest/NetworkTestManger.h"
#include "app/ui/ButtonStyles.h"
#include "app/ui/Palette.h"
#include "app/ui/PageScroller.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UnfoldedLogLines.h"

#include <QScrollArea>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lc {

namespace {

constexpr QSize kTitleImageSize{242, 134};
constexpr int kMargin = 21;

} // namespace

NetworkTestResultView::NetworkTestResultView(QWidget* parent)
    : QWidget(parent), titleImage_(new QLabel(this)), ipText_(new QLabel(this)), deviceNameText_(new QLabel(this)),
      retryButton_(new QPushButton(this)), table_(new NetworkTestResultTable(this))
{
    // The page's own colour, also where it scrolls on a small screen.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, colorWithHex(u"383C60"));
    setPalette(background);
    titleImage_->setPixmap(ImageAsset::pixmap(QStringLiteral("ScaningNetworkdisplay"), kTitleImageSize));
    titleImage_->setScaledContents(true);
    ipText_->setText(HomeManger::shared().networkTestIP);
    ipText_->setAlignment(Qt::AlignCenter);
    deviceNameText_->setText(HomeManger::shared().networkTestDevice);
    deviceNameText_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    deviceNameText_->setWordWrap(true);
    QPalette white = ipText_->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    ipText_->setPalette(white);
    QPalette cyan = deviceNameText_->palette();
    cyan.setColor(QPalette::WindowText, colorWithHex(u"25FFFF"));
    deviceNameText_->setPalette(cyan);
    retryButton_->setObjectName(QStringLiteral("retryButton"));
    retryButton_->setText(Localization::localized(QStringLiteral("NetworkScanRetryButton")));
    retryButton_->setFocusPolicy(Qt::StrongFocus);
    applyOutlineStyle(retryButton_, colorWithHex(u"3F446D"), Qt::white, 12);
}

void NetworkTestResultView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int centre = width() / 2;
    titleImage_->setGeometry(centre - kTitleImageSize.width() / 2, 85, kTitleImageSize.width(), kTitleImageSize.height());
    ipText_->setGeometry(centre - 90, 132, 180, 20);
    deviceNameText_->setGeometry(centre - 90, 152, 180, 40);
    retryButton_->setGeometry(centre - 75, height() - 24 - 24, 150, 24);
    const int tableTop = 85 + kTitleImageSize.height() + 20;
    table_->setGeometry(kMargin, tableTop, width() - 2 * kMargin, std::max(0, retryButton_->y() - 10 - tableTop));
}

NetworkTestResultViewController::NetworkTestResultViewController(QWidget* parent)
    : NetworkTestPage(QStringLiteral("NetworkTestResultTitle"), parent), networkTestResultView_(new NetworkTestResultView(this))
{
    setObjectName(QStringLiteral("NetworkTestResultViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // On a screen with less free height than the page, the page scrolls under the toolbar.
    layout->addWidget(makePageScroller(networkTestResultView_, kViewHeight, this));
    QObject::connect(networkTestResultView_->retryButton(), &QPushButton::clicked, this, [this] { didSelectRetry(); });

    // The dump a user sends for support: every row, however many.
    const UnfoldedLogLines whole;
    LC_LOG_INFO("[NetworkTestResult] ------------ Network Test Result ------------");
    for (const NetworkTestResult& row : NetworkTestManger::shared().resultArray)
        LC_LOG_INFO("[NetworkTestResult] {}", row.logLine());
    LC_LOG_INFO("[NetworkTestResult] {}", QString(45, QLatin1Char('-')));
}

NetworkTestResultViewController::~NetworkTestResultViewController() = default;

void NetworkTestResultViewController::viewDidAppear()
{
    networkTestResultView_->deviceListTableView()->setRows(NetworkTestManger::shared().resultArray);
    sendStopDatagram();
}

void NetworkTestResultViewController::viewDidDisappear()
{
    // Late answers and time-outs of a page that has left are dropped.
    handshake_.cancel();
    setRetryEnabled(true);
}

void NetworkTestResultViewController::setRetryEnabled(bool enabled)
{
    QPushButton* retry = networkTestResultView_->retryButton();
    retry->setEnabled(enabled);
    applyEnabledStyle(retry, enabled);
}

void NetworkTestResultViewController::didSelectRetry()
{
    if (isWaiting())
        return;
    setRetryEnabled(false);
    handshake_.start(HomeManger::shared().networkTestIP, {.clientDelayMs = 0, .startDelayMs = kRetryDelayMs, .stopFirst = false},
                     [this](TestModeHandshake::Outcome outcome) { handshakeEnded(outcome); });
}

void NetworkTestResultViewController::handshakeEnded(TestModeHandshake::Outcome outcome)
{
    setRetryEnabled(true);
    if (outcome == TestModeHandshake::Outcome::ready)
        switchWindowContent(new NetworkIPTestViewController);
    else if (outcome == TestModeHandshake::Outcome::inUse)
        showNetworkTestAlert("NetworkTestInuseDescription");
    else if (outcome == TestModeHandshake::Outcome::noAnswer)
        showNetworkTestAlert("NetworkTestTimeoutDescription");
}

void NetworkTestResultViewController::didBackClick()
{
    switchWindowContent(new NetworkScanViewController);
}

} // namespace lc
