#pragma once

// The application's alert and confirmation sheet. It decides nothing: it records how it ended in
// confirmType() and closes; the controller it was presented on reads requestType() and
// confirmType() in its dismissal handling. Closing notifications withdraw a question that became moot.

#include "app/core/AppNotifications.h"
#include "app/ui/AttributedText.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"

#include <QDialog>
#include <QPixmap>

#include <optional>

class QNetworkAccessManager;
class QTextEdit;

namespace lc {

class PaddingButton;
class ProgressSpinner;

enum class RequestType : qint64 {
    hostControl = 0,
    cast = 1,
    clearAll = 2,
    clearAnnotation = 3,
    disconnect = 4,
    abandonMC = 5,
    alert = 6,
    clientNeedUpdate = 7,
    hostNeedUpdate = 8,
    connecting = 9,
    connectFail = 10,
    connectingFail = 11,
    connectingForbid = 12,
    doNotDisturb = 13,
    disconnectAll = 14,
    orviSetting = 15,
    networkTestInuse = 16,
    connectRetry = 17,
    cameraNotFound = 18,
    downloadOTAFailed = 19,
    screenCapturePrivacy = 20,
    downloadMediaFailed = 21,
};
std::optional<RequestType> requestTypeFromRaw(qint64 raw);

enum class AlertType : qint64 { confirm = 0, alert = 1 };
std::optional<AlertType> alertTypeFromRaw(qint64 raw);

enum class ConfirmType : qint64 { confirm = 0, cancel = 1, dismiss = 2, close = 3 };
std::optional<ConfirmType> confirmTypeFromRaw(qint64 raw);

class AlertSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kCloseMainControlAlertview = notifications::kCloseMainControlAlertview;
    static constexpr const char* kCloseCastAlertview = notifications::kCloseCastAlertview;
    static constexpr const char* kCloseAlertview = notifications::kCloseAlertview;
    static constexpr const char* kDismissAllAlertview = notifications::kDismissAllAlertview;
    static constexpr const char* kCloseAllAlertview = "closeAllAlertview";

    static constexpr int kWidth = 306;
    static constexpr int kDescriptionWidth = 246;
    static constexpr int kBaseHeight = 115;
    static constexpr int kCastPreviewHeight = 157;
    static constexpr qint64 kReconnectSeconds = 120;

    explicit AlertSheet(QWidget* parent = nullptr);
    ~AlertSheet() override;

    // A sheet of `type` for `request` with its title and description, as high as the description needs.
    static AlertSheet* make(const QString& title, const QString& description, AlertType type, RequestType request);
    static AlertSheet* make(const QString& title, const AttributedText& description, AlertType type,
                            RequestType request);

    // Text views and buttons, made on first use so a presenter can fill them before the set-up.
    QTextEdit* alertTitleText();
    QTextEdit* descriptionText();
    QWidget* previewImage();
    PaddingButton* cancelButton();
    PaddingButton* confirmButton();
    // The spinner of a sheet that waits for the board ("Connecting..."); none on other sheets.
    ProgressSpinner* busyIndicator() const { return busyIndicator_; }

    void setDescription(const QString& text);
    void setDescription(const AttributedText& text);

    ConfirmType confirmType() const { return confirmType_; }
    AlertType alertType() const { return alertType_; }
    RequestType requestType() const { return requestType_; }
    void setAlertType(AlertType type) { alertType_ = type; }
    void setRequestType(RequestType type) { requestType_ = type; }
    qint64 reconnectTime() const { return reconnectTime_; }
    bool isReconnectTimerRunning() const { return reconnectTimer_.isActive(); }
    // The image name shown as the cast preview until a picture from the preview address replaces it.
    QString previewImageName() const { return previewImageName_; }
    QPixmap previewPicture() const;

    // The view set-up: layout, observations, titles, preview and countdown. Runs once, at the latest
    // when the sheet is first shown.
    void loadViewIfNeeded();

    // Button actions and notification handlers.
    void didCancelClick();
    void didConfirmClick();
    void checkReconnectTime();
    void permissionFeedBack();
    void closeAlertView();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Escape ends the sheet like the cancel button, never silently.
    void reject() override;

private:
    void dress(const QString& title, const QString& description, AlertType type, RequestType request);
    void viewDidLoad();
    void layoutViews();
    void observeClosingNotifications();
    void setButtonTitles();
    void showCastPreview();
    void startCountdown();
    void stopReconnectTimer();
    QString countdownText(qint64 seconds) const;
    void end(ConfirmType type);
    void endFromNotification(ConfirmType type);

    QTextEdit* alertTitleText_ = nullptr;
    QTextEdit* descriptionText_ = nullptr;
    QWidget* previewImage_ = nullptr;
    PaddingButton* cancelButton_ = nullptr;
    PaddingButton* confirmButton_ = nullptr;
    ProgressSpinner* busyIndicator_ = nullptr;

    ConfirmType confirmType_ = ConfirmType::dismiss;
    AlertType alertType_ = AlertType::alert;
    RequestType requestType_ = RequestType::hostControl;
    Timer reconnectTimer_;
    qint64 reconnectTime_ = kReconnectSeconds;

    bool loaded_ = false;
    bool ended_ = false;
    int descriptionHeight_ = 0;
    QString previewImageName_;
    Observations observations_;
    QNetworkAccessManager* network_ = nullptr;
};

} // namespace lc
