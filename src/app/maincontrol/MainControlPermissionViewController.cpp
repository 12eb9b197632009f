#include "app/maincontrol/MainControlPermissionViewController.h"

#include "app/channel/IncomingVocabulary.h"
#include "app/channel/SocketManager.h"
#include "app/core/HomeManger.h"
#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/maincontrol/MainControlViewController.h"
#include "app/maincontrol/ModeratorSession.h"
#include "app/sessionkit/SessionPage.h"
#include "app/ui/AlertSheet.h"
#include "app/ui/AttributedText.h"
#include "app/ui/BusyIndicator.h"
#include "app/ui/ButtonStyles.h"
#include "app/ui/PageScroller.h"
#include "app/ui/Palette.h"
#include "app/ui/TextMeasure.h"
#include "app/ui/WaitPermissionSheet.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTextEdit>
#include <QVBoxLayout>

namespace lc {

namespace {

QString latin1(const char* text)
{
    return QString::fromLatin1(text);
}

constexpr int kTextWidth = 270;
constexpr QSize kImageSize{270, 200};
constexpr QSize kButtonSize{250, 30};

} // namespace

MainControlPermissionView::MainControlPermissionView(QWidget* parent)
    : QWidget(parent), descriptionText_(new QLabel(this)), titleImage_(new QLabel(this)),
      mainControlButton_(new QPushButton(Localization::localized(QStringLiteral("AskPermissionButtonTitle")), this))
{
    setAutoFillBackground(true);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, colorWithHex(u"383c60"));
    setPalette(colors);
    const QString text = Localization::localized(QStringLiteral("MainControlPermission"));
    descriptionText_->setText(text);
    descriptionText_->setWordWrap(true);
    descriptionText_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    descriptionText_->setFont(sheetTextFont());
    descriptionText_->setStyleSheet(QStringLiteral("color: %1; background: #383c60;").arg(colorWithHex(u"ffffff", 0.85).name(QColor::HexArgb)));
    titleImage_->setPixmap(ImageAsset::pixmap(QStringLiteral("mac_illustration_admin"), kImageSize));
    mainControlButton_->setObjectName(QStringLiteral("askPermissionButton"));
    applyWhiteOutlineStyle(mainControlButton_, colorWithHex(u"383c60"));
    mainControlButton_->setFocusPolicy(Qt::StrongFocus);
    mainControlButton_->setAutoDefault(true);
    connect(mainControlButton_, &QPushButton::clicked, this, [this] {
        if (delegate)
            delegate->didAskPermission();
    });
    const int h = measureTextHeight(text, kTextWidth);
    const int d = (80 - h) / 2;
    const int width = 426;
    const int textTop = 79 - 52 + d;
    descriptionText_->setGeometry((width - kTextWidth) / 2, textTop, kTextWidth, h);
    const int imageTop = textTop + h + d - 12 + 12;
    titleImage_->setGeometry((width - kImageSize.width()) / 2, imageTop, kImageSize.width(), kImageSize.height());
    mainControlButton_->setGeometry((width - kButtonSize.width()) / 2, imageTop + kImageSize.height() + 95, kButtonSize.width(),
                                    kButtonSize.height());
}

bool MainControlPermissionView::isRequestPending() const
{
    return isBusy(mainControlButton_);
}

void MainControlPermissionView::setRequestPending(bool pending)
{
    mainControlButton_->setText(Localization::localized(pending ? QStringLiteral("AskPermissionPendingTitle")
                                                                : QStringLiteral("AskPermissionButtonTitle")));
    setBusy(mainControlButton_, pending, BusyPlace::corner);
}

MainControlPermissionViewController::MainControlPermissionViewController(QWidget* parent)
    : ViewController(parent), permissionView_(new MainControlPermissionView),
      mainControlBackButton_(ModeratorSession::makeToolbarButton(ModeratorSession::kBackButton, QStringLiteral("toolbar_back")))
{
    setObjectName(QStringLiteral("MainControlPermissionViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makePageScroller(permissionView_, MainControlPermissionView::kHeight, this));
    permissionView_->delegate = this;
    mainControlBackButton_->setParent(this);
    mainControlBackButton_->hide();
    mainControlBackButton_->setToolTip(Localization::localized(QStringLiteral("Back")));
    connect(mainControlBackButton_, &QPushButton::clicked, this, [this] { didBackClick(); });
}

MainControlPermissionViewController::~MainControlPermissionViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void MainControlPermissionViewController::observe(const char* name, std::function<void()> handler)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.removeObserver(this, latin1(name));
    center.addObserver(this, latin1(name), [handler = std::move(handler)](const Notification&) { handler(); });
}

void MainControlPermissionViewController::stopObserving(std::initializer_list<const char*> names)
{
    for (const char* name : names)
        NotificationCenter::defaultCenter().removeObserver(this, latin1(name));
}

void MainControlPermissionViewController::showEvent(QShowEvent* event)
{
    ViewController::showEvent(event);
    if (appeared_)
        return;
    appeared_ = true;
    toolbar_ = ModeratorSession::dressWindow(this, QStringLiteral("MainControlTitle"), {mainControlBackButton_}, {});
    NotificationCenter::defaultCenter().removeObserver(this);
    observe(incoming::kHostControllerApprove, [this] {
        stopObserving({incoming::kHostControllerApprove, incoming::kHostControllerDeny, incoming::kHostControllerForbid,
                       incoming::kUpdateDoNotDisturb});
        MainQueue::async(this, [this] { switchWindowContent(new MainControlViewController); });
    });
    SessionPage::observeSessionLoss(this);
    permissionView_->mainControlButton()->setFocus();
    LC_LOG_INFO("[MainControlPermissionViewController] main control can be asked for");
}

void MainControlPermissionViewController::hideEvent(QHideEvent* event)
{
    ViewController::hideEvent(event);
    if (event->spontaneous() || !appeared_)
        return;
    appeared_ = false;
    NotificationCenter::defaultCenter().removeObserver(this);
}

void MainControlPermissionViewController::didAskPermission()
{
    // One request at a time: the board has not answered the last one yet.
    if (permissionView_->isRequestPending())
        return;
    if (HomeManger::shared().isDoNotDisturbEnable) {
        MainQueue::async(this, [this] { showAlert("DoNotDisturbPermissionAlertDescription", static_cast<int>(RequestType::doNotDisturb)); });
        return;
    }
    const auto refused = [this](const char* key) {
        stopObserving({incoming::kHostControllerDeny, incoming::kHostControllerForbid, incoming::kUpdateDoNotDisturb});
        requestAnswered();
        ModeratorSession::post(ModeratorSession::kStopScreenMirror);
        MainQueue::async(this, [this, key] { showAlert(key, static_cast<int>(RequestType::alert)); });
    };
    observe(incoming::kHostControllerDeny, [refused] { refused("PermissionDenyName"); });
    observe(incoming::kHostControllerForbid, [refused] { refused("PermissionForbidName"); });
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.removeObserver(this, latin1(incoming::kHostControllerFeedbackName));
    center.addObserver(this, latin1(incoming::kHostControllerFeedbackName), [this](const Notification& notification) {
        stopObserving({incoming::kHostControllerFeedbackName});
        requestAnswered();
        const QVariant name = notification.userInfo.value(latin1(incoming::kName));
        if (name.typeId() != QMetaType::QString)
            return;
        MainQueue::async(this, [this, text = name.toString()] { showWaitSheet(text); });
    });
    observe(incoming::kUpdateDoNotDisturb, [this] {
        const HomeManger& home = HomeManger::shared();
        if (!home.isDoNotDisturbEnable || home.isHost)
            return;
        ModeratorSession::post(notifications::kDismissAllAlertview);
        requestAnswered();
        LC_LOG_INFO("[MainControlPermissionViewController] Do not disturb enable");
        MainQueue::async(this, [this] { showAlert("DoNotDisturbPermissionAlertDescription", static_cast<int>(RequestType::doNotDisturb)); });
    });
    ModeratorSession::socket().sendHostTransferRequest();
    permissionView_->setRequestPending(true);
    LC_LOG_INFO("[MainControlPermissionViewController] main control asked for");
}

void MainControlPermissionViewController::requestAnswered()
{
    MainQueue::async(this, [this] { permissionView_->setRequestPending(false); });
}

QString MainControlPermissionViewController::waitText(const QString& name)
{
    // One substitution of the format's own placeholder: whatever the name holds is not read again.
    return Localization::localized(QStringLiteral("WaitPermissionName")).arg(name);
}

void MainControlPermissionViewController::showWaitSheet(const QString& name)
{
    auto* sheet = new WaitPermissionSheet;
    waitPermissionSheet_ = sheet;
    sheet->setRequestType(RequestType::hostControl);
    sheet->cancelRequest = [] { ModeratorSession::socket().sendHostTransferCancel(); };
    const QString text = waitText(name);
    sheet->setAdminName(text);
    AttributedText styled{text, colorWithHex(u"ffffff", 0.85), {}};
    styled.highlightFirst(name, colorWithHex(u"25ffff"));
    styled.applyTo(*sheet->adminNameText()->document());
    LC_LOG_INFO("[MainControlPermissionViewController] the waiting sheet names {}", name);
    presentAsSheet(sheet);
}

void MainControlPermissionViewController::showAlert(const char* key, int request)
{
    ModeratorSession::presentAlert(this, latin1(key), AlertType::alert, static_cast<RequestType>(request));
}

void MainControlPermissionViewController::didBackClick()
{
    ModeratorSession::switchToHome(this);
}

void MainControlPermissionViewController::dismissViewController(QDialog* sheet)
{
    ViewController::dismissViewController(sheet);
    SessionPage::sheetDidCloseOnPage(this, sheet);
}

} // namespace lc
