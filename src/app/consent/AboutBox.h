#pragma once

// The About window of the Application menu: the product's name and version on the pages' dark colours,
// with one Close button (Return and Escape close it too). One at a time: asked again, it comes forward.

#include <QDialog>

class QLabel;
class QPushButton;

namespace lc {

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);

    // Opens the window, or brings the open one forward; returns it.
    static AboutBox* showShared();

    QLabel* nameLabel() const { return nameLabel_; }
    QLabel* versionLabel() const { return versionLabel_; }
    QPushButton* closeButton() const { return closeButton_; }

private:
    QLabel* nameLabel_;
    QLabel* versionLabel_;
    QPushButton* closeButton_;
};

} // namespace lc
