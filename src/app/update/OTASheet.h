#pragma once

// The update offer: a text naming the new version, on an automatic check a box to skip this version,
// Update (opens the installer download) and Leave.

#include "app/ui/AppSheetPresenter.h"
#include "platform/foundation/NotificationCenter.h"

#include "app/update/UpdateSheet.h"

class QCheckBox;
class QTextEdit;

namespace lc {

class PaddingButton;

class OTASheet : public UpdateSheet, public OTASheetView {
    Q_OBJECT
public:
    static constexpr int kDescriptionWidth = 246;
    static constexpr int kCheckBoxLabelWidth = 226;

    explicit OTASheet(QWidget* parent = nullptr);

    QTextEdit* descriptionText() const { return descriptionText_; }
    QCheckBox* checkBox() const { return checkBox_; }
    QTextEdit* checkBoxDescriptionText() const { return checkBoxDescriptionText_; }
    PaddingButton* cancelButton() const { return cancelButton_; }
    PaddingButton* confirmButton() const { return confirmButton_; }
    int confirmButtonTopSpacing() const { return confirmButtonTopSpacing_; }

    // OTASheetView.
    QDialog* dialog() override { return this; }
    void setDescription(const AttributedText& text) override;
    QString descriptionPlainText() const override;
    QString checkBoxLabelPlainText() const override;
    void setCheckBoxHidden(bool hidden) override;
    void setConfirmButtonTopSpacing(int points) override;

    void checkboxToggled();
    void didCancelClick();
    void didConfirmClick();
    void permissionFeedBack();
    void closeAlertView();

protected:
    void reject() override;
    void layoutViews() override;

private:

    QTextEdit* descriptionText_;
    QCheckBox* checkBox_;
    QTextEdit* checkBoxDescriptionText_;
    PaddingButton* cancelButton_;
    PaddingButton* confirmButton_;
    int confirmButtonTopSpacing_ = 38;
    Observations observations_;
};

} // namespace lc
