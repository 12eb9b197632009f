#pragma once

// The sheet that asks for the board's four-digit connection password: one field per digit, only the
// field waiting for the next digit accepts input, the fourth digit sends the password. It closes on
// the board's acceptance, on cancel and on "dismissAllAlertview"; the page it was presented on reads
// isSuccessed() afterwards.

#include "app/core/AppNotifications.h"
#include "app/channel/IncomingVocabulary.h"
#include "app/ui/AlertSheet.h"
#include "platform/foundation/NotificationCenter.h"

#include <QDialog>

#include <array>
#include <functional>

class QKeyEvent;

class QLabel;
class QLineEdit;
class QTextEdit;

namespace lc {

class PaddingButton;

class PasswordSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kPasswordSuccessed = incoming::kPasswordSuccessed;
    static constexpr const char* kPasswordFailed = incoming::kPasswordFailed;
    static constexpr const char* kDismissAllAlertview = notifications::kDismissAllAlertview;
    static constexpr const char* kImageName = "password";
    static constexpr const char* kTitleKey = "PasswordTitle";
    static constexpr const char* kFailedKey = "PasswordFailed";
    static constexpr const char* kCancelKey = "CancelButtonTitle";
    static constexpr int kWidth = 306;
    static constexpr int kHeight = 135;
    static constexpr int kDigitCount = 4;

    // Hands the whole password to the control channel; the default sends it on the shared session.
    using PasswordSender = std::function<void(const QString& password)>;

    explicit PasswordSheet(PasswordSender sender = {}, QWidget* parent = nullptr);

    // Presents a new sheet on the main window's current content (the discovery or the home page), whose
    // dismissal handling then reads the outcome. Main thread.
    static void showOnMainWindow();
    ~PasswordSheet() override;

    bool isSuccessed() const { return isSuccessed_; }

    QLabel* pairingCodeImage() const { return pairingCodeImage_; }
    QTextEdit* descriptionText() const { return descriptionText_; }
    QLineEdit* pairingCodeText(int index) const { return fields_.at(static_cast<std::size_t>(index)); }
    QTextEdit* passwordResultText() const { return passwordResultText_; }
    PaddingButton* cancelButton() const { return cancelButton_; }
    // The field that takes the next digit, or -1 while the password is with the board.
    int waitingField() const;

    // Actions and notification handlers.
    void didCancelClick();
    void passwordSuccessed();
    void passwordFailed();
    void closeSheet();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Escape cancels, like the cancel button.
    void reject() override;

private:
    void setUpViews();
    void controlTextDidChange(QLineEdit* field);
    void stepBack(QLineEdit* field);
    void makeWaitingField(int index);
    // Queues a step that moves the waiting field; keys arriving before it has run wait behind it.
    void queueStep(std::function<void()> step);
    bool requeueBehindPendingStep(const QKeyEvent& key);
    void setBorders(const QColor& color);
    void clearVerdict();
    void close(bool success);
    void reportClosed();

    PasswordSender sender_;
    QLabel* pairingCodeImage_ = nullptr;
    QTextEdit* descriptionText_ = nullptr;
    std::array<QLineEdit*, kDigitCount> fields_{};
    QTextEdit* passwordResultText_ = nullptr;
    PaddingButton* cancelButton_ = nullptr;
    bool isSuccessed_ = false;
    bool closed_ = false;
    bool reportedShown_ = false;
    int pendingSteps_ = 0;
    Observations observations_;
};

} // namespace lc
