#include "discovery/DiscoveryTutorialView.h"

#include "core/ImageAsset.h"
#include "core/Localization.h"
#include "core/NonInteractiveTextView.h"
#include "discovery/TutorialViewDelegate.h"

#include <QLabel>
#include <QMouseEvent>

namespace lc {

DiscoveryTutorialView::DiscoveryTutorialView(QWidget* parent)
    : QWidget(parent), bgImage_(new QLabel(this)), pairingCodeDescriptionText_(makeText(kPairingCodeDescriptionKey)),
      deviceListDescriptionText_(makeText(kDeviceListDescriptionKey))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    bgImage_->setScaledContents(true);
    bgImage_->setAttribute(Qt::WA_TransparentForMouseEvents);
    bgImage_->setPixmap(ImageAsset::pixmap(QString::fromLatin1(kBackgroundImage)));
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
    font.setPointSizeF(13);
    text->setFont(font);
    text->document()->setDocumentMargin(0);
    text->setPlainText(Localization::localized(QString::fromLatin1(key)));
    text->setAlignment(Qt::AlignLeft);
    return text;
}

void DiscoveryTutorialView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The picture spans the overlay's height at its own width, from the left edge.
    const QSize natural = ImageAsset::image(QString::fromLatin1(kBackgroundImage)).size();
    bgImage_->setGeometry(0, 0, natural.isEmpty() ? width() : natural.width(), height());
    const int textWidth = width() - 2 * kSideMargin;
    pairingCodeDescriptionText_->setGeometry(kSideMargin, kPairingCodeTextTop, textWidth, kTextHeight);
    deviceListDescriptionText_->setGeometry(kSideMargin, kDeviceListTextTop, textWidth, kTextHeight);
}

void DiscoveryTutorialView::mousePressEvent(QMouseEvent* event)
{
    // The click ends here: nothing underneath receives it.
    event->accept();
    if (delegate_)
        delegate_->tutorialViewDidDismiss();
}

} // namespace lc
