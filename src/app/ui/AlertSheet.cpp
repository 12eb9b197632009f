#include "app/ui/AlertSheet.h"

#include "app/ui/ButtonStyles.h"
#include "app/ui/PaddingButton.h"
#include "app/ui/ProgressSpinner.h"
#include "app/ui/Palette.h"
#include "app/ui/SheetTextView.h"
#include "app/ui/TextMeasure.h"
#include "app/core/HomeManger.h"
#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "platform/foundation/MainQueue.h"

#include "app/core/BoardRequests.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPointer>
#include <QTextEdit>
#include <QUrl>

#include <algorithm>
#include <array>
#include <utility>

namespace lc {

namespace {

constexpr int kTitleTop = 32;
constexpr int kLeading = 30;
constexpr int kTitleHeight = 16;
constexpr int kTitleWidth = 250;
constexpr int kDescriptionGap = 3;
constexpr int kPreviewLeading = 26;
constexpr int kPreviewWidth = 254;
constexpr int kPreviewGap = 14;
constexpr int kPreviewHeight = 143;
constexpr int kButtonGap = 24;
constexpr int kButtonHeight = 24;
constexpr int kButtonTrailing = 20;
constexpr int kButtonSpacing = 10;
constexpr int kBusyIndicatorSize = 20;
constexpr double kButtonCornerRadius = 12;

// Cast category text -> picture shown for a cast request without a preview of its own.
constexpr std::array<std::pair<const char*, const char*>, 10> kCastPreviewImages{{
    {"video", "cast_request_videos"},
    {"image", "cast_request_img"},
    {"screen", "cast_request_forscreen"},
    {"camera", "cast_request_camera"},
    {"airplay", "allow_airplay"},
    {"miracast", "allow_miracast"},
    {"chromecast", "allow_chromecast"},
    {"tx", "allow_lumacaster_button"},
    {"document", "allow_document"},
    {"webcasting_screen", "media_share_allow_img_web_casting"},
}};
constexpr const char* kDefaultCastPreviewImage = "cast_request_forscreen";

// Shows a picture scaled to fit, keeping its proportions.
class PreviewImageView final : public QWidget {
public:
    using QWidget::QWidget;
    void setPicture(const QPixmap& picture)
    {
        picture_ = picture;
        update();
    }
    const QPixmap& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (picture_.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSize fitted = picture_.size().scaled(size(), Qt::KeepAspectRatio);
        painter.drawPixmap(QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted),
                           picture_);
    }

private:
    QPixmap picture_;
};


} // namespace

std::optional<RequestType> requestTypeFromRaw(qint64 raw)
{
    if (raw < 0 || raw > static_cast<qint64>(RequestType::downloadMediaFailed))
        return std::nullopt;
    return static_cast<RequestType>(raw);
}

std::optional<AlertType> alertTypeFromRaw(qint64 raw)
{
    if (raw != 0 && raw != 1)
        return std::nullopt;
    return static_cast<AlertType>(raw);
}

std::optional<ConfirmType> confirmTypeFromRaw(qint64 raw)
{
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return static_cast<ConfirmType>(raw);
}

AlertSheet::AlertSheet(QWidget* parent) : QDialog(parent)
{
    setWindowFlag(Qt::FramelessWindowHint);
    setModal(false);
}

AlertSheet::~AlertSheet() = default;

QTextEdit* AlertSheet::alertTitleText()
{
    if (!alertTitleText_) {
        alertTitleText_ = makeSheetTextView(this, Qt::white);
        QFont font = sheetTextFont();
        font.setBold(true);
        alertTitleText_->document()->setDocumentMargin(0);
        alertTitleText_->document()->setDefaultFont(font);
    }
    return alertTitleText_;
}

QTextEdit* AlertSheet::descriptionText()
{
    if (!descriptionText_) {
        descriptionText_ = makeSheetTextView(this, Palette::textPrimary());
        applySheetTextLayout(*descriptionText_->document());
    }
    return descriptionText_;
}

QWidget* AlertSheet::previewImage()
{
    if (!previewImage_)
        previewImage_ = new PreviewImageView(this);
    return previewImage_;
}

PaddingButton* AlertSheet::cancelButton()
{
    if (!cancelButton_) {
        cancelButton_ = new PaddingButton(Localization::localized(QStringLiteral("CancelButtonTitle")), this);
        connect(cancelButton_, &QPushButton::clicked, this, [this] { didCancelClick(); });
        applyOutlineStyle(cancelButton_, Palette::panelBackground(), Qt::white, kButtonCornerRadius);
        cancelButton_->setAutoDefault(false);
    }
    return cancelButton_;
}

PaddingButton* AlertSheet::confirmButton()
{
    if (!confirmButton_) {
        confirmButton_ = new PaddingButton(Localization::localized(QStringLiteral("ConfirmButtonTitle")), this);
        connect(confirmButton_, &QPushButton::clicked, this, [this] { didConfirmClick(); });
        applyOutlineStyle(confirmButton_, Palette::panelBackground(), Qt::white, kButtonCornerRadius);
        confirmButton_->setAutoDefault(false);
    }
    return confirmButton_;
}

AlertSheet* AlertSheet::make(const QString& title, const QString& description, AlertType type, RequestType request)
{
    auto* sheet = new AlertSheet;
    sheet->setDescription(description);
    sheet->dress(title, description, type, request);
    return sheet;
}

AlertSheet* AlertSheet::make(const QString& title, const AttributedText& description, AlertType type,
                             RequestType request)
{
    auto* sheet = new AlertSheet;
    sheet->setDescription(description);
    sheet->dress(title, description.text, type, request);
    return sheet;
}

void AlertSheet::dress(const QString& title, const QString& description, AlertType type, RequestType request)
{
    alertTitleText()->setPlainText(title);
    setAlertType(type);
    setRequestType(request);
    setFixedSize(kWidth, measureTextHeight(description, kDescriptionWidth) + kBaseHeight);
}

void AlertSheet::setDescription(const QString& text)
{
    descriptionText()->setPlainText(text);
    applySheetTextLayout(*descriptionText()->document());
}

void AlertSheet::setDescription(const AttributedText& text)
{
    text.applyTo(*descriptionText()->document());
    applySheetTextLayout(*descriptionText()->document());
}

QPixmap AlertSheet::previewPicture() const
{
    return previewImage_ ? static_cast<PreviewImageView*>(previewImage_)->picture() : QPixmap();
}

void AlertSheet::loadViewIfNeeded()
{
    if (loaded_)
        return;
    loaded_ = true;
    viewDidLoad();
}

void AlertSheet::viewDidLoad()
{
    // The description keeps the height measured from the presenter's text, also while counting down;
    // the countdown's own text may need a line more. The sheet grows to hold what it shows.
    descriptionHeight_ = measureTextHeight(descriptionText()->toPlainText(), kDescriptionWidth);
    if (requestType_ == RequestType::connectRetry)
        descriptionHeight_ = std::max(descriptionHeight_, measureTextHeight(countdownText(kReconnectSeconds), kDescriptionWidth));
    // Views made after the sheet became visible stay hidden unless shown.
    alertTitleText()->show();
    descriptionText()->show();
    previewImage()->show();
    cancelButton()->show();
    if (alertType_ == AlertType::confirm)
        confirmButton()->show();
    else if (confirmButton_)
        confirmButton_->hide();
    // Return presses the rightmost button (the confirm button where there is one); Escape cancels.
    if (alertType_ == AlertType::confirm) {
        setTabOrder(cancelButton(), confirmButton());
        confirmButton()->setDefault(true);
    } else
        cancelButton()->setDefault(true);
    observeClosingNotifications();
    setButtonTitles();
    if (requestType_ == RequestType::cast)
        showCastPreview();
    if (requestType_ == RequestType::connectRetry) {
        startCountdown();
    } else {
        stopReconnectTimer();
    }
    // While the board has not answered, the sheet shows that it is still trying.
    if (requestType_ == RequestType::connecting) {
        busyIndicator_ = new ProgressSpinner(this);
        busyIndicator_->setObjectName(QStringLiteral("busyIndicator"));
        busyIndicator_->startAnimation();
        busyIndicator_->show();
    }
    const int needed = kBaseHeight + descriptionHeight_ + (requestType_ == RequestType::cast ? kCastPreviewHeight : 0);
    if (needed > height()) {
        if (minimumHeight() == maximumHeight())
            setFixedHeight(needed);
        else
            resize(width(), needed);
    }
    layoutViews();
}

void AlertSheet::layoutViews()
{
    if (!loaded_)
        return;
    const int w = width();
    alertTitleText_->setGeometry(kLeading, kTitleTop, kTitleWidth, kTitleHeight);
    const int descriptionTop = kTitleTop + kTitleHeight + kDescriptionGap;
    descriptionText_->setGeometry(kLeading, descriptionTop, kDescriptionWidth, descriptionHeight_);
    const bool cast = requestType_ == RequestType::cast;
    const int previewTop = descriptionTop + descriptionHeight_ + (cast ? kPreviewGap : 0);
    const int previewHeight = cast ? kPreviewHeight : 0;
    previewImage_->setGeometry(kPreviewLeading, previewTop, kPreviewWidth, previewHeight);
    const int buttonTop = previewTop + previewHeight + kButtonGap;
    int trailing = w - kButtonTrailing;
    if (alertType_ == AlertType::confirm) {
        const int confirmWidth = confirmButton_->sizeHint().width();
        confirmButton_->setGeometry(trailing - confirmWidth, buttonTop, confirmWidth, kButtonHeight);
        trailing -= confirmWidth + kButtonSpacing;
    }
    const int cancelWidth = cancelButton_->sizeHint().width();
    cancelButton_->setGeometry(trailing - cancelWidth, buttonTop, cancelWidth, kButtonHeight);
    if (busyIndicator_)
        busyIndicator_->setGeometry(kLeading, buttonTop + (kButtonHeight - kBusyIndicatorSize) / 2, kBusyIndicatorSize,
                                    kBusyIndicatorSize);
}

void AlertSheet::observeClosingNotifications()
{
    const auto dismiss = [this](const Notification&) { permissionFeedBack(); };
    const auto close = [this](const Notification&) { closeAlertView(); };
    if (requestType_ == RequestType::hostControl)
        observations_.add(kCloseMainControlAlertview, dismiss, Delivery::MainQueue);
    else if (requestType_ == RequestType::cast)
        observations_.add(kCloseCastAlertview, dismiss, Delivery::MainQueue);
    else
        observations_.add(kCloseAlertview, close, Delivery::MainQueue);
    observations_.add(kDismissAllAlertview, dismiss, Delivery::MainQueue);
    observations_.add(kCloseAllAlertview, close, Delivery::MainQueue);
}

void AlertSheet::setButtonTitles()
{
    const auto set = [this](const char* cancelKey, const char* confirmKey) {
        cancelButton_->setText(Localization::localized(QString::fromUtf8(cancelKey)));
        if (confirmKey && confirmButton_)
            confirmButton_->setText(Localization::localized(QString::fromUtf8(confirmKey)));
    };
    switch (requestType_) {
    case RequestType::hostControl:
    case RequestType::cast:
        set("DenyButtonTitle", "ApproveButtonTitle");
        break;
    case RequestType::clearAll:
    case RequestType::clearAnnotation:
        set("CancelButtonTitle", "ClearAllAnnotationConfirmButtonTitle");
        break;
    case RequestType::disconnect:
    case RequestType::abandonMC:
    case RequestType::disconnectAll:
        set("CancelButtonTitle", "ConfirmButtonTitle");
        break;
    case RequestType::connecting:
        set("CancelButtonTitle", nullptr);
        break;
    case RequestType::connectRetry:
        set("Fine", "RetryConnection");
        break;
    case RequestType::downloadOTAFailed:
        set("DownloadOTARetryButton", "ConfirmButtonTitle");
        break;
    case RequestType::screenCapturePrivacy:
        set("SettingButtonTitle", "ConfirmButtonTitle");
        break;
    default:
        set("ConfirmButtonTitle", nullptr);
        break;
    }
    for (PaddingButton* button : {cancelButton_, confirmButton_})
        if (button)
            applyOutlineStyle(button, Palette::panelBackground(), Qt::white, kButtonCornerRadius);
}

void AlertSheet::showCastPreview()
{
    // The requester is the client the board relayed the request for.
    const Device& requester = HomeManger::shared().requestDevice;
    auto* view = static_cast<PreviewImageView*>(previewImage_);
    previewImageName_ = QString::fromUtf8(kDefaultCastPreviewImage);
    if (requester.category)
        for (const auto& [category, image] : kCastPreviewImages)
            if (*requester.category == QLatin1String(category))
                previewImageName_ = QString::fromUtf8(image);
    view->setPicture(ImageAsset::pixmap(previewImageName_));

    if (!requester.previewURL || requester.previewURL->isEmpty())
        return;
    // The picture is the asking client's own (its media server's), or the board's.
    const BoardHosts hosts = BoardHosts::connectedBoard().withPeer(requester.ip.value_or(QString()));
    const std::optional<QUrl> url = boardResourceUrl(*requester.previewURL, hosts);
    if (!url)
        return;
    network_ = new QNetworkAccessManager(this);
    QNetworkReply* reply = getFromBoard(*network_, boardResourceRequest(*url), hosts, kBoardThumbnailBytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError)
            return;
        QPixmap picture;
        if (picture.loadFromData(reply->readAll()))
            static_cast<PreviewImageView*>(previewImage_)->setPicture(picture);
    });
}

QString AlertSheet::countdownText(qint64 seconds) const
{
    const QString left = QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return Localization::localized(QStringLiteral("LostConnectionDescription")) + QLatin1Char(' ') +
           Localization::localized(QStringLiteral("LostConnectionTimeLeft")).arg(left);
}

void AlertSheet::startCountdown()
{
    reconnectTime_ = kReconnectSeconds;
    stopReconnectTimer();
    descriptionText()->setPlainText(countdownText(reconnectTime_));
    applySheetTextLayout(*descriptionText()->document());
    reconnectTimer_.start(std::chrono::seconds(1), true, [this] { checkReconnectTime(); });
}

void AlertSheet::stopReconnectTimer()
{
    reconnectTimer_.stop();
}

void AlertSheet::checkReconnectTime()
{
    if (requestType_ != RequestType::connectRetry)
        return;
    QPointer<AlertSheet> self(this);
    if (reconnectTime_ != 0) {
        reconnectTime_ -= 1;
        MainQueue::async([self] {
            if (!self)
                return;
            self->descriptionText()->setPlainText(self->countdownText(self->reconnectTime_));
            applySheetTextLayout(*self->descriptionText()->document());
        });
    } else if (reconnectTimer_.isActive()) {
        MainQueue::async([self] {
            if (!self)
                return;
            self->descriptionText()->setPlainText(Localization::localized(QStringLiteral("LostConnectionDescription")));
            applySheetTextLayout(*self->descriptionText()->document());
            applyClippedOutlineStyle(self->confirmButton(), Palette::panelBackground(), Palette::textDisabled(),
                                     kButtonCornerRadius);
            // The greyed retry does nothing any more: Return closes the sheet.
            self->confirmButton()->setDefault(false);
            self->cancelButton()->setDefault(true);
        });
        stopReconnectTimer();
    }
}

void AlertSheet::didCancelClick()
{
    stopReconnectTimer();
    end(ConfirmType::cancel);
}

void AlertSheet::didConfirmClick()
{
    stopReconnectTimer();
    if (requestType_ == RequestType::connectRetry && reconnectTime_ == 0)
        return;
    end(ConfirmType::confirm);
}

void AlertSheet::permissionFeedBack()
{
    endFromNotification(ConfirmType::dismiss);
}

void AlertSheet::closeAlertView()
{
    endFromNotification(ConfirmType::close);
}

void AlertSheet::endFromNotification(ConfirmType type)
{
    // Observers are delivered on the main thread; the sheet ends after the poster's current step.
    stopReconnectTimer();
    MainQueue::async([self = QPointer<AlertSheet>(this), type] {
        if (!self)
            return;
        self->stopReconnectTimer();
        self->end(type);
    });
}

void AlertSheet::end(ConfirmType type)
{
    // A sheet ends once; a later click or notification finds nothing to end.
    if (ended_)
        return;
    ended_ = true;
    confirmType_ = type;
    done(static_cast<int>(type));
}

void AlertSheet::reject()
{
    didCancelClick();
}

void AlertSheet::showEvent(QShowEvent* event)
{
    loadViewIfNeeded();
    QDialog::showEvent(event);
}

void AlertSheet::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    layoutViews();
}

void AlertSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::panelBackground());
}

} // namespace lc
