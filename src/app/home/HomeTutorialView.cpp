#include "app/home/HomeTutorialView.h"

#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/ui/NonInteractiveTextView.h"
#include "app/ui/Palette.h"
#include "app/ui/TutorialViewDelegate.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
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
    bgImage_->setScaledContents(true);
    bgImage_->setAttribute(Qt::WA_TransparentForMouseEvents);
    bgImage_->setPixmap(ImageAsset::pixmap(QString::fromLatin1(kBackgroundImage)));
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
    font.setPointSizeF(15);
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

void HomeTutorialView::layoutTexts()
{
    int top = 0;
    for (const QRect& item : highlights_)
        top = std::max(top, item.bottom() + 1);
    top += kFirstTextGap;
    // One text a row, on the side of the toolbar item it explains: the favourite and the camera on the
    // left, the shared files and the host role on the right; each as high as its wrapped text.
    const int width = this->width() - 2 * kSideMargin;
    for (NonInteractiveTextView* text :
         {favoriteDescriptionText_, byomDescriptionText_, shareMediaDescriptionText_, hostDescriptionText_}) {
        text->document()->setTextWidth(width);
        const int height = static_cast<int>(std::ceil(text->document()->size().height())) + 2;
        text->setGeometry(kSideMargin, top, width, height);
        top += height + kTextSpacing;
    }
    const QSize natural = ImageAsset::image(QString::fromLatin1(kBackgroundImage)).size();
    bgImage_->setGeometry((this->width() - natural.width()) / 2, height() - natural.height() - kPictureBottom,
                          natural.width(), natural.height());
}

void HomeTutorialView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(14, 16, 32, 214));
    painter.setPen(QPen(Palette::accentCyan(), 1.5, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    for (const QRect& item : highlights_)
        painter.drawRoundedRect(QRectF(item).adjusted(-3, -3, 3, 3), 6, 6);
}

void HomeTutorialView::mousePressEvent(QMouseEvent* event)
{
    // The click ends here: nothing underneath receives it.
    event->accept();
    if (delegate_)
        delegate_->tutorialViewDidDismiss();
}

} // namespace lc
