#include "app/casting/ScreenCaptureTutorialView.h"

#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/ui/TutorialViewDelegate.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace lc {

namespace {

QString text(const char* key)
{
    return Localization::localized(QString::fromLatin1(key));
}

} // namespace

ScreenCaptureTutorialView::ScreenCaptureTutorialView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ScreenCaptureTutorialView"));
    setFocusPolicy(Qt::StrongFocus);
}

QRect ScreenCaptureTutorialView::arrowFrame() const
{
    const int barLeft = width() / 2 - kBarSize.width() / 2;
    return QRect(QPoint(barLeft + 47, kBarTop + kBarSize.height()), kArrowSize);
}

QRect ScreenCaptureTutorialView::stopTipFrame() const
{
    const QRect arrow = arrowFrame();
    return QRect(QPoint(arrow.left() + 33 - kTipSize.width(), arrow.top() + 35), kTipSize);
}

QRect ScreenCaptureTutorialView::annotationTipFrame() const
{
    const QRect arrow = arrowFrame();
    return QRect(QPoint(arrow.left() + arrow.width() - 95, arrow.top() + arrow.height() - 45), kTipSize);
}

QRect ScreenCaptureTutorialView::screenshotTipFrame() const
{
    const QRect arrow = arrowFrame();
    return QRect(QPoint(arrow.left() + arrow.width() - 7, arrow.top() + 35), kTipSize);
}

QRect ScreenCaptureTutorialView::extendTipFrame() const
{
    const QRect arrow = arrowFrame();
    return QRect(QPoint(arrow.left() + 53, arrow.top() + arrow.height()), kTipSize);
}

void ScreenCaptureTutorialView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(arrowFrame(), ImageAsset::pixmap(QStringLiteral("tutorial_arrow_4"), kArrowSize));
    QFont font = painter.font();
    font.setPointSize(kTipPointSize);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // On a narrow screen a tip keeps inside the view and wraps onto a second line below its place.
    const auto tip = [&](QRect frame, const char* key, Qt::Alignment alignment) {
        frame.setLeft(std::max(frame.left(), kTipMargin));
        frame.setRight(std::min(frame.right(), width() - kTipMargin));
        frame.setHeight(2 * kTipSize.height());
        painter.drawText(frame, static_cast<int>(alignment | Qt::AlignTop | Qt::TextWordWrap), text(key));
    };
    tip(stopTipFrame(), "TutorialStopCastDescription", Qt::AlignRight);
    tip(annotationTipFrame(), "TutorialAnnotationDescription", Qt::AlignLeft);
    tip(screenshotTipFrame(), "TutorialScreenshotDescription", Qt::AlignLeft);
    tip(extendTipFrame(), "TutorialExtendDescription", Qt::AlignLeft);
}

void ScreenCaptureTutorialView::mouseReleaseEvent(QMouseEvent*)
{
    if (delegate_)
        delegate_->tutorialViewDidDismiss();
}

void ScreenCaptureTutorialView::keyPressEvent(QKeyEvent* event)
{
    // From the keyboard the tutorial goes the way a click sends it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape
        || event->key() == Qt::Key_Space) {
        if (delegate_)
            delegate_->tutorialViewDidDismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace lc
