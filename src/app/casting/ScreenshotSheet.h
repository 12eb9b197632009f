#pragma once

// The small sheet over the camera window that shows a still just taken and asks whether to show it on
// the board (Confirm, also Return) or to go on with the live camera (Cancel, also Escape). The presenter
// reads isConfirm() once the sheet has closed.

#include <QDialog>

class QLabel;
class QPushButton;

namespace lc {

class ScreenshotSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize kSize{306, 227};

    explicit ScreenshotSheet(QString imagePath, QWidget* parent = nullptr);

    bool isConfirm() const { return isConfirm_; }
    const QString& imagePath() const { return imagePath_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QPushButton* confirmButton() const { return confirmButton_; }

    void didCancelClick();
    void didConfirmClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void reject() override;

private:
    QString imagePath_;
    QLabel* previewImage_;
    QPushButton* cancelButton_;
    QPushButton* confirmButton_;
    bool isConfirm_ = false;
};

} // namespace lc
