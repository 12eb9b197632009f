#include "app/castkit/ScreenViewFloatingBar.h"

#include "app/core/Localization.h"

#include "app/castkit/AnnotationColorFloatingBar.h"
#include "app/castkit/ImageButton.h"
#include "app/castkit/ScreenViewSharingBar.h"
#include "app/core/BoardValues.h"
#include "app/core/HomeManger.h"
#include "app/ui/OverlayWindowShape.h"
#include "app/ui/Palette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>

namespace lc {
namespace {

const QColor& barBackground()
{
    static const QColor color = colorWithHex(u"4b507a");
    return color;
}

} // namespace

ScreenViewFloatingBar::ScreenViewFloatingBar(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    HomeManger& home = HomeManger::shared();
    // In the order they are stacked: the label, then the colour strip over it, then the buttons.
    screenViewSharingBar_ = new ScreenViewSharingBar(this);
    annotationColorFloatingBar_ = new AnnotationColorFloatingBar(this);
    annotationColorFloatingBar_->hide();
    stopButton_ = makeImageButton(this, QStringLiteral("stop_normal"));
    stopButton_->setAccessibleName(QStringLiteral("stop"));
    extendModeButton_ = makeImageButton(this, QStringLiteral("icon_extend_normal"));
    extendModeButton_->setAccessibleName(QStringLiteral("extend"));
    annotationModeButton_ = makeImageButton(this, QStringLiteral("floatingtool_pen_normal"));
    annotationModeButton_->setAccessibleName(QStringLiteral("annotation"));
    annotationModeButton_->setEnabled(home.mirrorContentType == MirrorContentType::screen);
    screenshotButton_ = makeImageButton(this, home.isSavingScreenshot ? QStringLiteral("floatingtool_screenshot_press")
                                                                      : QStringLiteral("floatingtool_screenshot_normal"));
    screenshotButton_->setAccessibleName(QStringLiteral("screenshot"));
    // Icon-only buttons say what they do when the pointer rests on them, in the tutorial's words.
    for (const auto& [button, key] : {std::pair{stopButton_, "TutorialStopCastDescription"},
                                      std::pair{extendModeButton_, "TutorialExtendDescription"},
                                      std::pair{annotationModeButton_, "TutorialAnnotationDescription"},
                                      std::pair{screenshotButton_, "TutorialScreenshotDescription"}})
        button->setToolTip(Localization::localized(QString::fromLatin1(key)));
    screenshotButton_->setEnabled(isHostSupportScreenshot.load());
    connect(screenshotButton_, &QPushButton::clicked, this, [this] { screenshotClick(); });
    connect(annotationModeButton_, &QPushButton::clicked, this, [this] { annotationModeClick(); });
    connect(extendModeButton_, &QPushButton::clicked, this, [this] { extendModeClick(); });
    connect(stopButton_, &QPushButton::clicked, this, [this] { stopClick(); });
    // Reading order for the keyboard: left to right as drawn.
    setTabOrder(stopButton_, extendModeButton_);
    setTabOrder(extendModeButton_, annotationModeButton_);
    setTabOrder(annotationModeButton_, screenshotButton_);
    setMinimumHeight(kHeight);
    layoutChildren();
}

void ScreenViewFloatingBar::setButtonImage(QPushButton* button, const QString& imageName)
{
    setImageButtonPicture(button, imageName);
}

void ScreenViewFloatingBar::setCollapsed(bool collapsed)
{
    collapsed_ = collapsed;
    for (QPushButton* button : {screenshotButton_, annotationModeButton_, extendModeButton_, stopButton_})
        button->setHidden(collapsed);
    layoutChildren();
}

int ScreenViewFloatingBar::sharingBarWidth() const
{
    return collapsed_ ? kSharingBarWidth : kSharingBarExpandWidth;
}

void ScreenViewFloatingBar::layoutChildren()
{
    const int inner = std::max(0, height() - 2 * kInset);
    screenViewSharingBar_->setGeometry(kInset, kInset, sharingBarWidth(), inner);
    annotationColorFloatingBar_->setGeometry(kInset, kInset, kColorBarWidth, inner);
    // The buttons hang from the right edge, screenshot outermost.
    int right = width() - kInset;
    for (QPushButton* button : {screenshotButton_, annotationModeButton_, extendModeButton_, stopButton_}) {
        right -= kButtonSide;
        button->setGeometry(right, kInset, kButtonSide, inner);
        button->setIconSize(QSize(kButtonSide, std::min(kButtonSide, inner)));
    }
}

void ScreenViewFloatingBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void ScreenViewFloatingBar::screenshotClick()
{
    if (delegate_)
        delegate_->floatingBarDidClickScreenshot();
}

void ScreenViewFloatingBar::annotationModeClick()
{
    if (delegate_)
        delegate_->floatingBarDidClickAnnotation();
}

void ScreenViewFloatingBar::extendModeClick()
{
    if (delegate_)
        delegate_->floatingBarDidClickExtend();
}

void ScreenViewFloatingBar::stopClick()
{
    if (delegate_)
        delegate_->floatingBarDidClickStop();
}

void ScreenViewFloatingBar::mousePressEvent(QMouseEvent* event)
{
    isMouseDone_ = true;
    lastPoint_ = event->globalPosition();
}

void ScreenViewFloatingBar::mouseMoveEvent(QMouseEvent* event)
{
    if (!isMouseDone_)
        return;
    // Screen positions: the bar moves under the pointer while it is dragged, so its own coordinates
    // would not add up.
    const QPointF point = event->globalPosition();
    const QPointF delta = point - lastPoint_.value_or(point);
    lastPoint_ = point;
    if (delegate_)
        delegate_->floatingBarDidDrag(delta.x(), delta.y());
}

void ScreenViewFloatingBar::mouseReleaseEvent(QMouseEvent*)
{
    isMouseDone_ = false;
}

QPoint ScreenViewFloatingBar::moveClamped(QPoint position, double dx, double dy, QSize viewSize, bool rightToLeft)
{
    // Vertically the whole bar stays inside; horizontally the limits are those of an expanded bar, so
    // that expanding it in place never pushes it out of the view.
    const double top = std::clamp(position.y() + dy, 0.0, std::max(0.0, double(viewSize.height() - kHeight)));
    const double rightLimit = rightToLeft ? viewSize.width() - kExpandedWidth / 2.0 : double(viewSize.width() - kExpandedWidth);
    const double left = std::clamp(position.x() + (rightToLeft ? -dx : dx), 0.0, std::max(0.0, rightLimit));
    return QPoint(qRound(left), qRound(top));
}

void ScreenViewFloatingBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // On a see-through window that no compositing manager blends, the window's shape is all that shows,
    // and what is left unpainted inside it is black: the bar's colour goes under the whole bar first, so
    // that its rounded edge blends into that colour instead of into black.
    if (window()->testAttribute(Qt::WA_TranslucentBackground) && !OverlayWindowShape::isTranslucent())
        painter.fillRect(rect(), barBackground());
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(body, kCornerRadius, kCornerRadius);
    painter.fillPath(shape, barBackground());
    painter.setPen(QPen(Palette::floatingBarBorder(), 1.0));
    painter.drawPath(shape);
}

} // namespace lc
