#include "app/casting/ScreenCaptureTutorialView.h"

#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/ui/TutorialViewDelegate.h"

#include <QFontMetrics>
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

std::vector<ScreenCaptureTutorialView::PlacedTip> ScreenCaptureTutorialView::placedTips() const
{
    struct Tip {
        QRect frame;
        const char* key;
        Qt::Alignment alignment;
    };
    const Tip tips[] = {
        {stopTipFrame(), "TutorialStopCastDescription", Qt::AlignRight},
        {annotationTipFrame(), "TutorialAnnotationDescription", Qt::AlignLeft},
        {screenshotTipFrame(), "TutorialScreenshotDescription", Qt::AlignLeft},
        {extendTipFrame(), "TutorialExtendDescription", Qt::AlignLeft},
    };
    // Around the arrows when every tip fits there on one line; on a narrower screen the tips stand in a
    // column below the arrows instead of running into one another or off the screen.
    QFont font = this->font();
    font.setPointSize(kTipPointSize);
    const QFontMetrics metrics(font);
    bool around = true;
    for (const Tip& tip : tips) {
        const int needed = metrics.horizontalAdvance(text(tip.key));
        const QRect used = tip.alignment & Qt::AlignRight
                               ? QRect(tip.frame.right() - needed, tip.frame.top(), needed, tip.frame.height())
                               : QRect(tip.frame.left(), tip.frame.top(), needed, tip.frame.height());
        around = around && needed <= tip.frame.width() && rect().contains(used);
    }
    std::vector<PlacedTip> placed;
    if (around) {
        for (const Tip& tip : tips)
            placed.push_back({tip.frame, text(tip.key), static_cast<int>(tip.alignment | Qt::AlignVCenter), font});
        return placed;
    }
    font.setPointSize(kColumnPointSize);
    const int columnWidth = std::max(0, width() - 2 * kTipMargin);
    int top = arrowFrame().bottom() + kTipMargin;
    for (const char* key : {"TutorialStopCastDescription", "TutorialExtendDescription", "TutorialAnnotationDescription",
                            "TutorialScreenshotDescription"}) {
        placed.push_back({QRect(kTipMargin, top, columnWidth, kTipSize.height()), text(key),
                          static_cast<int>(Qt::AlignHCenter | Qt::AlignVCenter), font});
        top += kTipSize.height() + kTipMargin;
    }
    return placed;
}

QRegion ScreenCaptureTutorialView::drawnRegion() const
{
    QRegion drawn(arrowFrame());
    for (const PlacedTip& tip : placedTips())
        drawn += QFontMetrics(tip.font).boundingRect(tip.frame, tip.flags, tip.text).adjusted(-kTipMargin, -2, kTipMargin, 2);
    return drawn;
}

void ScreenCaptureTutorialView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(arrowFrame(), ImageAsset::pixmap(QStringLiteral("tutorial_arrow_4"), kArrowSize));
    painter.setPen(Qt::white);
    for (const PlacedTip& tip : placedTips()) {
        painter.setFont(tip.font);
        painter.drawText(tip.frame, tip.flags, tip.text);
    }
}

void ScreenCaptureTutorialView::mouseReleaseEvent(QMouseEvent*)
{
    if (delegate_)
        delegate_->tutorialViewDidDismiss();
}

void ScreenCaptureTutorialView::keyPressEvent(QKeyEvent* event)
{
    // From the keyboard the tutorial goes the way a click sends it.
    if (isTutorialDismissKey(event->key())) {
        if (delegate_)
            delegate_->tutorialViewDidDismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace lc
