#pragma once

// The "sharing" label at the left end of a screen cast's tool bar: a casting icon and a short title
// on a cyan rounded background. When the bar is collapsed only the icon shows.

#include <QWidget>

class QLabel;

namespace lc {

class ScreenViewSharingBar : public QWidget {
    Q_OBJECT
public:
    explicit ScreenViewSharingBar(QWidget* parent = nullptr);

    QLabel* sharingImage() const { return sharingImage_; }
    QLabel* sharingTitle() const { return sharingTitle_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* sharingImage_;
    QLabel* sharingTitle_;
};

} // namespace lc
