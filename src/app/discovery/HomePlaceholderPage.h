#pragma once

// Stands where the home page goes until that page is part of the build: says which board admitted this
// computer and offers the way back to discovery.

#include "app/ui/ViewController.h"

class QLabel;
class QPushButton;

namespace lc {

class HomePlaceholderPage : public ViewController {
    Q_OBJECT
public:
    static constexpr const char* kDisconnectKey = "HomeCloseConnectButtonTitle";

    explicit HomePlaceholderPage(QWidget* parent = nullptr);

    QLabel* boardName() const { return boardName_; }
    QPushButton* disconnectButton() const { return disconnectButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void disconnectFromBoard();

    QLabel* boardName_;
    QPushButton* disconnectButton_;
};

} // namespace lc
