#pragma once

// "Checking for updates": a text, a turning picture and Cancel, shown while a check the user asked for
// runs. It closes when the check ends ("closeAlertview"), on Cancel, or by itself 30 s after it came
// up, when it also drops the query's request in flight and says that the server did not answer.

#include "app/ui/AppSheetPresenter.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"

#include "app/update/UpdateSheet.h"

class QTextEdit;

namespace lc {

class PaddingButton;
class RotatingImageView;

class OTACheckingSheet : public UpdateSheet, public OTACheckingSheetView {
    Q_OBJECT
public:
    static constexpr Duration kTimeout{30000};
    static constexpr int kDescriptionWidth = 246;

    explicit OTACheckingSheet(QWidget* parent = nullptr);

    QTextEdit* descriptionText() const { return descriptionText_; }
    RotatingImageView* loadingImage() const { return loadingImage_; }
    PaddingButton* cancelButton() const { return cancelButton_; }
    bool isTimeoutRunning() const { return timeoutTimer_.isActive(); }

    // OTACheckingSheetView.
    QDialog* dialog() override { return this; }
    QString descriptionPlainText() const override;
    void startLoadingRotation() override;

    void didCancelClick();
    void closeAlertView();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
    void layoutViews() override;

private:
    void timeoutFired();

    QTextEdit* descriptionText_;
    RotatingImageView* loadingImage_;
    PaddingButton* cancelButton_;
    Timer timeoutTimer_;
    Observations observations_;
};

} // namespace lc
