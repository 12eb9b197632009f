#pragma once

// The small window in which the user renames this computer as boards see it.

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lc {

class EditDeviceNameViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{426, 157};

    // `sendClientNameUpdate` tells a connected board the new name.
    explicit EditDeviceNameViewController(std::function<void()> sendClientNameUpdate, QWidget* parent = nullptr);

    QLineEdit* deviceNameText() const { return deviceNameText_; }
    QPushButton* editButton() const { return editButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    // Whether the confirm button currently has the dimmed (blank name) look.
    bool isEditButtonDimmed() const { return editButtonDimmed_; }

    // What the field does after each change the user makes.
    void controlTextDidChange();
    void didEditDeviceName();
    void didCancelDeviceName();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void restyleEditButton();
    void closeWindowLater();

    std::function<void()> sendClientNameUpdate_;
    QLabel* deviceNameTitleText_;
    QLineEdit* deviceNameText_;
    QPushButton* editButton_;
    QPushButton* cancelButton_;
    bool editButtonDimmed_ = false;
};

} // namespace lc
