#include "app/home/HomeTutorialView.h"

#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/ui/NonInteractiveTextView.h"
#include "app/ui/TutorialBackdrop.h"
#include "app/ui/TutorialViewDelegate.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace lc {

HomeTutorialView::HomeTutorialView(QWidget* parent)
    : QWidget(parent), bgImage_(new QLabel(this)),
      favoriteDescriptionText_(makeText(kFavoriteDescriptionKey, Qt::AlignLeft)),
      byomDescriptionText_(makeText(kBYOMDescriptionKey, Qt::AlignLeft)),
      shareMediaDescriptionText_(makeText(kShareMediaDescriptionKey, Qt::AlignRight)),
      hostDescriptionText_(makeText(kHostDescriptionKey, Qt::AlignRight))
{
    setObjectName(QStringLiteral("HomeTutorialView"));
    setAutoFillBackground(false);
    // The picture is the dimmed backdrop of the whole window.
    bgImage_->setAttribute(Qt::WA_TransparentForMouseEvents);
    bgImage_->lower();
}

NonInteractiveTextView* HomeTutorialView::makeText(const char* key, Qt::Alignment alignment)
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
    text->setAlignment(alignment);
    return text;
}

void HomeTutorialView::setHighlights(const QList<QRect>& items)
{
    highlights_ = items;
    layoutTexts();
    update();
}

void HomeTutorialView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutTexts();
}

void HomeTutorialView::setShownItems(bool favorite, bool byom, bool shareMedia, bool host)
{
    favoriteDescriptionText_->setVisible(favorite);
    byomDescriptionText_->setVisible(byom);
    shareMediaDescriptionText_->setVisible(shareMedia);
    hostDescriptionText_->setVisible(host);
}

void HomeTutorialView::layoutTexts()
{
    // Frames inside each item, so that the frames of neighbours never cross.
    QList<QRectF> frames;
    for (const QRect& item : highlights_)
        frames.append(QRectF(item).adjusted(1, 1, -1, -1));
    bgImage_->setGeometry(rect());
    bgImage_->setPixmap(tutorialBackdrop(ImageAsset::pixmap(QString::fromLatin1(kBackgroundImage)), size(),
                                         devicePixelRatioF(), frames, kFrameRadius));
    int toolbarBottom = 0;
    for (const QRect& item : highlights_)
        toolbarBottom = std::max(toolbarBottom, item.bottom() + 1);
    // One row under the toolbar, above the page's first heading: each hint under its item, the inner two
    // (camera and microphone, shared files) set in from the outer two (favourite, host).
    const int top = toolbarBottom + kRowGap;
    const int w = width();
    byomDescriptionText_->setGeometry(kBYOMLeading, top, w - kBYOMLeading - kOuterMargin, kTextHeight);
    shareMediaDescriptionText_->setGeometry(kOuterMargin, top, w - kShareMediaTrailing - kOuterMargin, kTextHeight);
    favoriteDescriptionText_->setGeometry(kOuterMargin, top, w - 2 * kOuterMargin, kTextHeight);
    hostDescriptionText_->setGeometry(kOuterMargin, top, w - 2 * kOuterMargin, kTextHeight);
}

void HomeTutorialView::mousePressEvent(QMouseEvent* event)
{
    // The click ends here: nothing underneath receives it.
    event->accept();
    if (delegate_)
        delegate_->tutorialViewDidDismiss();
}

} // namespace lc
