#include "app/discovery/DiscoveryTutorialView.h"

#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/ui/NonInteractiveTextView.h"
#include "app/ui/TutorialBackdrop.h"
#include "app/ui/TutorialViewDelegate.h"

#include <QLabel>
#include <QMouseEvent>

#include <algorithm>

namespace lc {

DiscoveryTutorialView::DiscoveryTutorialView(QWidget* parent)
    : QWidget(parent), bgImage_(new QLabel(this)), pairingCodeDescriptionText_(makeText(kPairingCodeDescriptionKey)),
      deviceListDescriptionText_(makeText(kDeviceListDescriptionKey))
{
    setAutoFillBackground(false);
    // The picture dims the whole window; its size follows the overlay's.
    bgImage_->setAttribute(Qt::WA_TransparentForMouseEvents);
    bgImage_->lower();
}

NonInteractiveTextView* DiscoveryTutorialView::makeText(const char* key)
{
    auto* text = new NonInteractiveTextView(this);
    text->setReadOnly(true);
    text->setFrameStyle(0);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setTextInteractionFlags(Qt::NoTextInteraction);
    text->viewport()->setAutoFillBackground(false);
    text->setStyleSheet(QStringLiteral("background: transparent; color: white;"));
    QFont font = text->font();
    font.setPixelSize(kTextPixels);
    text->setFont(font);
    text->document()->setDocumentMargin(0);
    text->setPlainText(Localization::localized(QString::fromLatin1(key)));
    text->setAlignment(Qt::AlignLeft);
    return text;
}

void DiscoveryTutorialView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutTexts();
}

void DiscoveryTutorialView::layoutTexts()
{
    const int top = pageTop();
    laidOutTop_ = top;
    // Frames around the two places the texts talk about: the pairing-code row and the board list.
    const QList<QRectF> frames{
        QRectF(kFrameMargin, top + kPairingFrameTop, width() - 2 * kFrameMargin, kPairingFrameHeight),
        QRectF(kFrameMargin, top + kListFrameTop, width() - 2 * kFrameMargin, kListFrameHeight)};
    bgImage_->setGeometry(0, 0, width(), height());
    bgImage_->setPixmap(tutorialBackdrop(ImageAsset::pixmap(QString::fromLatin1(kBackgroundImage)), size(),
                                         devicePixelRatioF(), frames, kFrameRadius));
    const int textWidth = width() - 2 * kSideMargin;
    pairingCodeDescriptionText_->setGeometry(kSideMargin, top + kPairingCodeTextTop, textWidth, kTextHeight);
    // Under the list, or at the bottom of a window too short to show the page whole.
    const int listTextTop = std::min(top + kDeviceListTextTop, height() - kTextHeight - kBottomInset);
    deviceListDescriptionText_->setGeometry(kSideMargin, listTextTop, textWidth, kTextHeight);
}

int DiscoveryTutorialView::pageTop() const
{
    // The page lies below whatever the window puts above its content (a menu bar).
    if (page_ && window() == page_->window())
        return mapFrom(window(), page_->mapTo(window(), QPoint(0, 0))).y();
    return std::max(0, height() - kPageHeight);
}

void DiscoveryTutorialView::paintEvent(QPaintEvent*)
{
    // The page settled after the overlay was laid out: the texts and frames follow on the next turn.
    if (pageTop() != laidOutTop_)
        QMetaObject::invokeMethod(this, [this] { layoutTexts(); }, Qt::QueuedConnection);
}

void DiscoveryTutorialView::mousePressEvent(QMouseEvent* event)
{
    // The click ends here: nothing underneath receives it.
    event->accept();
    if (delegate_)
        delegate_->tutorialViewDidDismiss();
}

} // namespace lc
