#pragma once

// A picture that turns on itself, a full turn anticlockwise every two seconds, until it is destroyed.

#include "platform/foundation/Clock.h"

#include <QPixmap>
#include <QWidget>

namespace lc {

class RotatingImageView : public QWidget {
    Q_OBJECT
public:
    static constexpr Duration kTurn{2000};
    static constexpr Duration kStep{50};

    RotatingImageView(const QString& imageName, QWidget* parent = nullptr);
    void startRotationAnimation();
    bool isRotating() const { return timer_.isActive(); }
    double angle() const { return angle_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString imageName_;
    QPixmap picture_;
    Timer timer_;
    double angle_ = 0;
};

} // namespace lc
