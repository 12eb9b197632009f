#pragma once

// The still of a camera cast on the board: it takes the camera window's content after a confirmed
// still, serves the picture from the media server, and once the board has closed the camera cast (its
// "webrtc" close, or the ten-second wait) has the board play it ("playMedia"). The toolbar's back button
// stops the board's picture ("stopMedia", once) and gives the window a new camera controller, which casts
// the live camera again without a new request; its other button saves a screenshot of the board.
// Main thread.

#include "app/ui/ViewController.h"
#include "platform/foundation/NotificationCenter.h"

#include <QPointer>

#include <functional>

class QLabel;
class QPushButton;

namespace lc {

class ScreenshotViewController : public ViewController {
    Q_OBJECT
public:
    enum class ScreenshotType { camera, video };

    // What the still view needs of the media server; the shell fills it.
    struct Environment {
        std::function<void()> ensureServerRunning;
        // Serves the file and returns the URL the board fetches it by.
        std::function<QString(const QString& path, const QString& type)> addMedia;
        std::function<void()> showMainWindow;
    };
    static Environment& environment();

    explicit ScreenshotViewController(QString imagePath, QWidget* parent = nullptr);
    ~ScreenshotViewController() override;

    ScreenshotType screenshotType = ScreenshotType::camera;

    void didBackClick();
    void screenshotClick();
    void sendImageList();

    QPushButton* backButton() const { return backButton_; }
    QPushButton* screenshotButton() const { return screenshotButton_; }
    const QString& imagePath() const { return imagePath_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void viewDidLoad();
    void viewDidAppear();
    void previousCastClosed();
    void closeView();
    void windowWillClose();
    void endStill();

    QString imagePath_;
    QLabel* imageView_;
    QPushButton* backButton_;
    QPushButton* screenshotButton_;
    Observations observations_;
    QPointer<QWidget> topLevel_;
    bool loaded_ = false;
    bool closed_ = false;
};

} // namespace lc
