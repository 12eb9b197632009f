#include "app/nettest/NetworkTestPage.h"

#include "app/core/HomeManger.h"
#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/nettest/NetworkTestManger.h"
#include "app/ui/AlertSheet.h"
#include "app/ui/Palette.h"
#include "app/ui/TextMeasure.h"
#include "app/ui/WindowContent.h"
#include "platform/foundation/Log.h"

#include <QMainWindow>
#include <QPushButton>
#include <QShowEvent>
#include <QTextEdit>
#include <QToolBar>

namespace lc {

namespace {

constexpr int kBackButtonSide = 34;

} // namespace

std::function<QWidget*()>& NetworkTestPage::makeDiscoveryPage()
{
    static std::function<QWidget*()> make;
    return make;
}

NetworkTestPage::NetworkTestPage(const QString& titleKey, QWidget* parent)
    : ViewController(parent), titleKey_(titleKey), networkTestBackButton_(new QPushButton)
{
    networkTestBackButton_->setObjectName(QLatin1String(kBackButtonName));
    networkTestBackButton_->setFixedSize(kBackButtonSide, kBackButtonSide);
    networkTestBackButton_->setIcon(QIcon(ImageAsset::pixmap(QStringLiteral("toolbar_back"), QSize(kBackButtonSide, kBackButtonSide))));
    networkTestBackButton_->setIconSize(QSize(kBackButtonSide - 6, kBackButtonSide - 6));
    networkTestBackButton_->setFlat(true);
    networkTestBackButton_->setFocusPolicy(Qt::StrongFocus);
    networkTestBackButton_->setToolTip(Localization::localized(QStringLiteral("Back")));
    networkTestBackButton_->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 6px; }"
                                                         "QPushButton:hover { background: rgba(255,255,255,0.12); }"
                                                         "QPushButton:focus { border: 2px solid #25ffff; }"));
    QObject::connect(networkTestBackButton_, &QPushButton::clicked, this, [this] { didBackClick(); });
    setAutoFillBackground(true);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, colorWithHex(u"383C60"));
    colors.setColor(QPalette::WindowText, Qt::white);
    setPalette(colors);
}

NetworkTestPage::~NetworkTestPage()
{
    if (toolbar_)
        delete toolbar_;
    else
        delete networkTestBackButton_;
}

void NetworkTestPage::sendStopDatagram()
{
    NetworkTestManger::shared().sendStartTest(HomeManger::shared().networkTestIP,
                                              NetworkTestManger::environment().testPort,
                                              QLatin1String(kNetworkTestStop));
}

void NetworkTestPage::showNetworkTestAlert(const char* descriptionKey)
{
    auto* sheet = new AlertSheet;
    sheet->alertTitleText()->setPlainText(QString());
    const QString description = Localization::localized(QLatin1String(descriptionKey));
    sheet->setDescription(description);
    sheet->setAlertType(AlertType::alert);
    sheet->setRequestType(RequestType::networkTestInuse);
    sheet->setFixedSize(AlertSheet::kWidth,
                        measureTextHeight(description, AlertSheet::kDescriptionWidth) + AlertSheet::kBaseHeight);
    presentAsSheet(sheet);
}

void NetworkTestPage::dressWindow()
{
    auto* mainWindow = qobject_cast<QMainWindow*>(window());
    if (!mainWindow || mainWindow == static_cast<QWidget*>(this))
        return;
    mainWindow->setWindowTitle(Localization::localized(titleKey_));
    for (QToolBar* toolBar : mainWindow->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (toolBar != toolbar_)
            mainWindow->removeToolBar(toolBar);
    if (!toolbar_) {
        toolbar_ = new QToolBar;
        toolbar_->setObjectName(QStringLiteral("networkTestToolBar"));
        toolbar_->setMovable(false);
        toolbar_->setFloatable(false);
        toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
        toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
        toolbar_->setStyleSheet(QStringLiteral("QToolBar { background: %1; border: none; padding: 4px 8px; }")
                                    .arg(Palette::titleBarBackground().name()));
        toolbar_->addWidget(networkTestBackButton_);
    }
    mainWindow->addToolBar(Qt::TopToolBarArea, toolbar_);
    toolbar_->show();
    setWindowContentSize(this, kWindowSize);
    QPalette colors = mainWindow->palette();
    colors.setColor(QPalette::Window, colorWithHex(u"383C60"));
    mainWindow->setPalette(colors);
}

void NetworkTestPage::showEvent(QShowEvent* event)
{
    ViewController::showEvent(event);
    if (appeared_)
        return;
    appeared_ = true;
    LC_LOG_INFO("[NetworkTest] page shown: {}", objectName());
    dressWindow();
    viewDidAppear();
}

void NetworkTestPage::hideEvent(QHideEvent* event)
{
    ViewController::hideEvent(event);
    // Minimising the window is not leaving the page.
    if (event->spontaneous() || !appeared_)
        return;
    appeared_ = false;
    viewDidDisappear();
}

} // namespace lc
