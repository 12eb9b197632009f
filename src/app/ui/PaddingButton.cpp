#include "app/ui/PaddingButton.h"

#include <cmath>

namespace lc {

PaddingButton::PaddingButton(QWidget* parent) : QPushButton(parent) {}

PaddingButton::PaddingButton(const QString& title, QWidget* parent) : QPushButton(title, parent) {}

void PaddingButton::setHorizontalPadding(double padding)
{
    horizontalPadding_ = padding;
    updateGeometry();
}

void PaddingButton::setVerticalPadding(double padding)
{
    verticalPadding_ = padding;
    updateGeometry();
}

QSize PaddingButton::sizeHint() const
{
    const QSize base = QPushButton::sizeHint();
    return {base.width() + static_cast<int>(std::lround(horizontalPadding_)),
            base.height() + static_cast<int>(std::lround(verticalPadding_))};
}

} // namespace lc
