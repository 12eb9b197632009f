#pragma once

// A small spinning arc that says "still looking".

#include "platform/foundation/Clock.h"

#include <QWidget>

namespace lc {

class ProgressSpinner : public QWidget {
    Q_OBJECT
public:
    static constexpr Duration kStep{80};
    static constexpr int kStepDegrees = 30;

    explicit ProgressSpinner(QWidget* parent = nullptr);
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Timer timer_;
    int angle_ = 0;
};

} // namespace lc
