#include "app/discovery/DiscoveryTutorialView.h"

#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/ui/NonInteractiveTextView.h"
#include "app/ui/Palette.h"
#include "app/discovery/TutorialViewDelegate.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace lc {

DiscoveryTutorialView::DiscoveryTutorialView(QWidget* parent)
    : QWidget(parent), bgImage_(new QLabel(this)), pairingCodeDescriptionText_(makeText(kPairingCodeDescriptionKey)),
      deviceListDescriptionText_(makeText(kDeviceListDescriptionKey))
{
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
    // Our picture is an illustration, not a full-window backdrop: it sits at its own size below the
    // texts, and the backdrop is painted.
    const QSize natural = ImageAsset::image(QString::fromLatin1(kBackgroundImage)).size();
    bgImage_->setGeometry((width() - natural.width()) / 2, height() - natural.height() - kPictureBottom,
                          natural.width(), natural.height());
    const int textWidth = width() - 2 * kSideMargin;
    pairingCodeDescriptionText_->setGeometry(kSideMargin, kPairingCodeTextTop, textWidth, kTextHeight);
    deviceListDescriptionText_->setGeometry(kSideMargin, kDeviceListTextTop, textWidth, kTextHeight);
}

void DiscoveryTutorialView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(14, 16, 32, 214));
    // Frames around the two places the texts talk about: the pairing-code row and the board list.
    painter.setPen(QPen(Palette::accentCyan(), 1.5, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    // The page lies below whatever the window puts above its content (a menu bar).
    const int top = std::max(0, height() - kPageHeight);
    painter.drawRoundedRect(QRectF(kFrameMargin, top + kPairingFrameTop, width() - 2 * kFrameMargin, kPairingFrameHeight),
                            8, 8);
    painter.drawRoundedRect(QRectF(kFrameMargin, top + kListFrameTop, width() - 2 * kFrameMargin, kListFrameHeight),
                            8, 8);
}

void DiscoveryTutorialView::mousePressEvent(QMouseEvent* event)
{
    // The click ends here: nothing underneath receives it.
    event->accept();
    if (delegate_)
        delegate_->tutorialViewDidDismiss();
}

} // namespace lc
