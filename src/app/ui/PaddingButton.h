#pragma once

// A push button whose preferred size adds fixed padding to what its title needs.

#include <QPushButton>

namespace lc {

class PaddingButton : public QPushButton {
    Q_OBJECT
public:
    explicit PaddingButton(QWidget* parent = nullptr);
    explicit PaddingButton(const QString& title, QWidget* parent = nullptr);

    double horizontalPadding() const { return horizontalPadding_; }
    double verticalPadding() const { return verticalPadding_; }
    void setHorizontalPadding(double padding);
    void setVerticalPadding(double padding);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    double horizontalPadding_ = 20.0;
    double verticalPadding_ = 0.0;
};

} // namespace lc
