#include "app/maincontrol/BlurOverlayView.h"

#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/ui/ButtonStyles.h"
#include "app/ui/PaddingButton.h"

#include <QMouseEvent>
#include <QPainter>

namespace lc {

namespace {

constexpr int kButtonHeight = 30;

} // namespace

BlurOverlayView::BlurOverlayView(QWidget* parent)
    : QWidget(parent), foregroundButton_(new PaddingButton(Localization::localized(QStringLiteral("ForegroundButtonTitle")), this))
{
    setObjectName(QStringLiteral("blurView"));
    foregroundButton_->setObjectName(QStringLiteral("foregroundButton"));
    applyOutlineStyle(foregroundButton_, Qt::transparent, Qt::white, 15);
    foregroundButton_->setFocusPolicy(Qt::StrongFocus);
    connect(foregroundButton_, &QPushButton::clicked, this, [this] {
        if (delegate)
            delegate->didForegroundClick();
    });
}

void BlurOverlayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(rect(), ImageAsset::pixmap(QStringLiteral("control_window_blur"), size()));
}

void BlurOverlayView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize button(fittedButtonWidth(foregroundButton_, foregroundButton_->sizeHint().width()), kButtonHeight);
    foregroundButton_->setGeometry((width() - button.width()) / 2, (height() - button.height()) / 2, button.width(),
                                   button.height());
}

void BlurOverlayView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void BlurOverlayView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

} // namespace lc
