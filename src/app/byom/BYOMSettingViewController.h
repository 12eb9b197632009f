#pragma once

// The main window's content while the user works with the board's camera and microphone: two toggles
// (microphone on the left, camera on the right) and a preview of the board's camera. Switching a medium
// on asks the board first ("byom" "refresh"); its answer starts it. A running medium is stopped at once.
// Every accepted click locks its button for 5 s, which the board's "ready" for that medium ends early.
// Leaving the window leaves running media running.

#include "app/ui/ViewController.h"
#include "platform/foundation/Clock.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QToolBar;

namespace lc {

class BYOMSettingViewController : public ViewController {
    Q_OBJECT
public:
    static constexpr Duration kReadinessPeriod{5000};
    static constexpr int kWidth = 426;
    static constexpr QSize kToggleSize{173, 80};
    static constexpr QSize kPreviewSize{367, 206};

    // What the window reaches beside its floor; the shell fills it.
    struct Environment {
        // Dresses the main window for `page` (title, a toolbar with `back`); returns the toolbar.
        std::function<QToolBar*(QWidget* page, QPushButton* back, int pageHeight)> dressWindow;
        std::function<QWidget*()> makeHomePage;
    };
    static Environment& environment();

    explicit BYOMSettingViewController(QWidget* parent = nullptr);
    ~BYOMSettingViewController() override;

    QPushButton* cameraButton() const { return cameraButton_; }
    QPushButton* micButton() const { return micButton_; }
    QPushButton* backButton() const { return byomBackButton_; }
    QWidget* preview() const { return preview_; }
    bool isCameraReady() const { return isCameraReady_; }
    bool isMicReady() const { return isMicReady_; }

    void didCameraClick();
    void didMicClick();
    void didBackClick();
    void updateButtonStates();
    // The board's message ("ReceiveSocketMessage").
    void handle(const QVariantMap& message);
    void updateBYOM();

    // The main window's toolbar is usable again; the connection-failed alert ends the session.
    void dismissViewController(QDialog* sheet) override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Medium {
        bool* ready;
        Timer* timer;
        const char* readyLog; // the flag's name in the log line
    };
    void startReadiness(Medium medium);
    void click(bool camera);
    int layoutView();

    QWidget* view_;
    QLabel* byomContentText_;
    QPushButton* micButton_;
    QPushButton* cameraButton_;
    QWidget* previewBG_;
    QLabel* previewImage_;
    QLabel* previewText_;
    QWidget* preview_;
    QPushButton* byomBackButton_;
    QPointer<QToolBar> toolbar_;
    Timer cameraTimeoutTimer_;
    Timer micTimeoutTimer_;
    bool isCameraReady_ = true;
    bool isMicReady_ = true;
    bool appeared_ = false;
    int pageHeight_ = 0;
};

} // namespace lc
