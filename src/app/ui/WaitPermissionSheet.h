#pragma once

// The sheet shown while a request waits for the board's moderator: a cast request or a request for
// host control. It closes itself when the board answers; its cancel button (and Escape) withdraws the
// request, and so does "closeCastRequestView" from the home window for a cast. Once dismissed it reacts
// to nothing more.

#include "app/ui/AlertSheet.h"
#include "platform/foundation/NotificationCenter.h"

#include <QDialog>

#include <functional>

class QTextEdit;

namespace lc {

class PaddingButton;

class WaitPermissionSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kCastRequestCancel = "castRequestCancel";
    static constexpr const char* kCloseCastRequestView = "closeCastRequestView";

    explicit WaitPermissionSheet(QWidget* parent = nullptr);

    QTextEdit* adminNameText();
    PaddingButton* cancelButton();
    RequestType requestType() const { return requestType_; }
    void setRequestType(RequestType type) { requestType_ = type; }
    // Sends the withdrawal of the request to the board; set by the presenter before presenting.
    std::function<void()> cancelRequest;

    // Sets the text and sizes the sheet to it.
    void setAdminName(const QString& text);
    // The cancel button: a cast's withdrawal is sent through `cancelRequest` and "castRequestCancel" is
    // posted; a host transfer's is sent and nothing is posted; any other request just closes.
    void withdraw();
    // "closeCastRequestView": withdraws a cast; any other request's sheet closes without a word.
    void closeCastRequestView();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void reject() override;

private:
    void layoutViews();
    void dismissSelf();

    QTextEdit* adminNameText_ = nullptr;
    PaddingButton* cancelButton_ = nullptr;
    RequestType requestType_ = RequestType::cast;
    int textHeight_ = 0;
    bool observing_ = false;
    bool ended_ = false;
    Observations observations_;
};

// The height of a cast window's message sheet: its text laid out 246 points wide, plus 115.
int castSheetHeight(const QString& text);

} // namespace lc
