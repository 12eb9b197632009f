#include "app/boardview/SyncTutorialView.h"

#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/ui/TutorialViewDelegate.h"

#include <QKeyEvent>
#include <QPainter>

namespace lc {

namespace {

struct TipLook {
    const char* icon;
    const char* arrow;
    const char* textKey;
    int iconRight;  // from the view's right edge, without button frames
    int arrowLength;
    int textBeyondArrow; // how far the text's right end lies right of its arrow's
    int textHeight;
};

constexpr std::array<TipLook, 3> kTips{{
    {"onboarding_board_to_device_touch_icon", "onboarding_board_to_device_touch_arrow", "TutorialSyncTouchDescription",
     82, 42, 12, 28},
    {"onboarding_board_to_device_note_icon", "onboarding_board_to_device_note_arrow",
     "TutorialSyncAnnotationDescription", 44, 102, 12, 28},
    {"onboarding_board_to_device_screenshot_icon", "onboarding_board_to_device_screenshot_arrow",
     "TutorialSyncScreenshotDescription", 5, 162, 5, 20},
}};

} // namespace

SyncTutorialView::SyncTutorialView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SyncTutorialView"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

void SyncTutorialView::setButtonFrames(const std::array<QRect, 3>& frames)
{
    buttonFrames_ = frames;
    hasButtonFrames_ = true;
    update();
}

SyncTutorialView::Placement SyncTutorialView::placement(Tip tip) const
{
    const TipLook& look = kTips[static_cast<size_t>(tip)];
    QRect icon(QPoint(width() - look.iconRight - kIconSize.width(), kIconTop), kIconSize);
    if (hasButtonFrames_ && buttonFrames_[static_cast<size_t>(tip)].isValid())
        icon.moveCenter(buttonFrames_[static_cast<size_t>(tip)].center());
    // The arrow runs down from under the icon; the text starts 3 points below its end and ends a few
    // points right of it.
    const int arrowTop = std::max(icon.bottom() + 1, kArrowTop);
    const QRect arrow(icon.center().x() - kArrowWidth / 2, arrowTop, kArrowWidth, look.arrowLength);
    const int textRight = arrow.right() + look.textBeyondArrow;
    const QRect text(QPoint(kTextLeft, arrow.bottom() + 4), QPoint(textRight, arrow.bottom() + 3 + look.textHeight));
    return {icon, arrow, text};
}

void SyncTutorialView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Fixed size at the top left, whatever the window's size.
    painter.drawPixmap(QRect(QPoint(0, 0), kBackgroundSize),
                       ImageAsset::pixmap(QStringLiteral("onboarding_board_to_device_background"), kBackgroundSize));
    QFont font = painter.font();
    font.setPointSize(kTextPointSize);
    painter.setFont(font);
    for (Tip tip : {touch, annotation, screenshot}) {
        const TipLook& look = kTips[static_cast<size_t>(tip)];
        const Placement where = placement(tip);
        painter.drawPixmap(where.icon, ImageAsset::pixmap(QString::fromLatin1(look.icon), where.icon.size()));
        painter.drawPixmap(where.arrow, ImageAsset::pixmap(QString::fromLatin1(look.arrow), where.arrow.size()));
        // A dark shadow keeps the white text readable where it crosses the light parts of the picture.
        const QString text = Localization::localized(QString::fromLatin1(look.textKey));
        const int flags = static_cast<int>(Qt::AlignRight | Qt::AlignVCenter);
        painter.setPen(QColor(0, 0, 0, 160));
        painter.drawText(where.text.translated(1, 1), flags, text);
        painter.setPen(Qt::white);
        painter.drawText(where.text, flags, text);
    }
}

void SyncTutorialView::mousePressEvent(QMouseEvent*)
{
    if (delegate_)
        delegate_->tutorialViewDidDismiss();
}

void SyncTutorialView::keyPressEvent(QKeyEvent* event)
{
    if (isTutorialDismissKey(event->key())) {
        if (delegate_)
            delegate_->tutorialViewDidDismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace lc
