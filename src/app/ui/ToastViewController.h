#pragma once

// A toast: a small rounded message near the bottom of the main screen, above ordinary windows, that
// closes itself three seconds after it appeared. It takes no focus and blocks nothing. On a desktop that
// composes nothing, the window is shaped to its rounded outline, so its corners never show black.

#include "platform/foundation/Clock.h"

#include <QWidget>

class QLabel;
class QPainterPath;

namespace lc {

class ToastViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr Duration kShowDuration{3000};
    static constexpr int kHeight = 34;
    static constexpr int kBottomOffset = 91;
    static constexpr int kHorizontalPadding = 30;
    static constexpr int kCornerRadius = 17;
    static constexpr int kFallbackScreenWidth = 1280;

    // From any thread: the toast is made on the main queue, after the caller's current step.
    static void showToast(const QString& text);
    // Main thread: makes and shows one toast window now.
    static ToastViewController* showToastWindow(const QString& text);

    QLabel* toastText() const { return toastText_; }
    bool isTimerRunning() const { return toastTimer_.isActive(); }
    // The timer's action: closes the toast on the next turn of the main queue.
    void closeView();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ToastViewController();
    void placeOnScreen();
    QPainterPath outline() const;

    QLabel* toastText_;
    Timer toastTimer_;
    bool appeared_ = false;
};

} // namespace lc
