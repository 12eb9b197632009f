#pragma once

// What the running pages of the network test show: the board under test over a picture of a display,
// a separator, a turning progress image beside the step's status line, and a Stop button at the bottom.
// The ping, speed and port pages' views are this view, the port page's with its table below.

#include <QImage>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace lc {

// The image "loading", turned a full turn every 2 s while it runs.
class RotatingImage : public QWidget {
    Q_OBJECT
public:
    explicit RotatingImage(QWidget* parent = nullptr);
    void startRotationAnimation();
    bool isRotating() const { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    QTimer timer_;
    double angle_ = 0;
};

class NetworkTestStepViewDelegate {
public:
    virtual ~NetworkTestStepViewDelegate() = default;
    virtual void didSelectStop() = 0;
};

class NetworkTestStepView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMargin = 21;

    // `statusKey` is the localized format of the step with one placeholder for the percentage ("" when
    // the step shows no percentage).
    NetworkTestStepView(const QString& statusKey, bool showsPercentage, QWidget* parent = nullptr);

    void setDelegate(NetworkTestStepViewDelegate* delegate) { delegate_ = delegate; }
    QLabel* titleImage() const { return titleImage_; }
    QLabel* ipText() const { return ipText_; }
    QLabel* deviceNameText() const { return deviceNameText_; }
    QWidget* line() const { return line_; }
    RotatingImage* loadingImage() const { return loadingImage_; }
    QLabel* statusText() const { return statusText_; }
    QPushButton* stopButton() const { return stopButton_; }

    // The status line with the percentage filled in ("45%").
    void setProgress(int percent);
    // The bottom of the status row: where a view's own content begins.
    int contentTop() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    virtual void layoutContent() {}

private:
    NetworkTestStepViewDelegate* delegate_ = nullptr;
    QString statusKey_;
    bool showsPercentage_;
    QLabel* titleImage_;
    QLabel* ipText_;
    QLabel* deviceNameText_;
    QWidget* line_;
    RotatingImage* loadingImage_;
    QLabel* statusText_;
    QPushButton* stopButton_;
};

} // namespace lc
