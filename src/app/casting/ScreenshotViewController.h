#pragma once

// The still of a camera cast on the board: it takes the camera window's content after a confirmed
// still, serves the picture from the media server, and once the board has closed the camera cast (its
// "webrtc" close, or the ten-second wait) has the board play it ("playMedia"). The toolbar's back button
// stops the board's picture ("stopMedia", once) and gives the window a new camera controller, which casts
// the live camera again without a new request; its other button saves a screenshot of the board. Its
// life is a cast window's (CastWindowController), without a request of its own. Main thread.

#include "app/castkit/CastWindowController.h"

#include <functional>

class QLabel;
class QPushButton;

namespace lc {

class ScreenshotViewController : public CastWindowController {
    Q_OBJECT
public:
    enum class ScreenshotType { camera, video };

    // What the still view needs of the media server; the shell fills it.
    struct Environment {
        std::function<void()> ensureServerRunning;
        // Serves the file and returns the URL the board fetches it by.
        std::function<QString(const QString& path, const QString& type)> addMedia;
    };
    static Environment& environment();

    explicit ScreenshotViewController(QString imagePath, QWidget* parent = nullptr);
    ~ScreenshotViewController() override;

    ScreenshotType screenshotType = ScreenshotType::camera;

    void didBackClick();
    void screenshotClick();
    void sendImageList();

    // The still follows an approved camera cast: nothing is asked.
    void sendCastRequest() override {}
    void startCast() override {}

    QPushButton* backButton() const { return backButton_; }
    QPushButton* screenshotButton() const { return screenshotButton_; }
    const QString& imagePath() const { return imagePath_; }

protected:
    void viewDidLoad() override;
    void viewDidAppear() override;
    void handle(const QVariantMap& message) override;
    void endCast() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void previousCastClosed();

    QString imagePath_;
    QLabel* imageView_;
    QPushButton* backButton_;
    QPushButton* screenshotButton_;
};

} // namespace lc
