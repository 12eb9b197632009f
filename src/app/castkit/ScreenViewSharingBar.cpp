#include "app/castkit/ScreenViewSharingBar.h"

#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/ui/Palette.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace lc {
namespace {

constexpr int kImageLeft = 3;
constexpr int kImageWidth = 18;
constexpr int kTitleGap = 3;
constexpr double kCornerRadius = 12.0;

} // namespace

ScreenViewSharingBar::ScreenViewSharingBar(QWidget* parent)
    : QWidget(parent), sharingImage_(new QLabel(this)), sharingTitle_(new QLabel(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    sharingImage_->setAlignment(Qt::AlignCenter);
    sharingTitle_->setText(Localization::localized(QStringLiteral("ScreenViewSharingTitle")));
    sharingTitle_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette palette = sharingTitle_->palette();
    palette.setColor(QPalette::WindowText, Palette::annotationBarBackground());
    sharingTitle_->setPalette(palette);
    // A long title is cut at its end rather than pushing the label wider.
    sharingTitle_->setMinimumWidth(0);
    sharingTitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ScreenViewSharingBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    sharingImage_->setGeometry(kImageLeft, 0, kImageWidth, height());
    // At the image's size, with the pixels of the sharpest screen.
    QPixmap icon = ImageAsset::pixmap(QStringLiteral("icon_casting"), QSize(kImageWidth, kImageWidth));
    // The picture is drawn in the accent cyan, which vanishes on the label's cyan: it takes the
    // title's dark colour instead.
    {
        QPainter tint(&icon);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(icon.rect(), Palette::annotationBarBackground());
    }
    sharingImage_->setPixmap(icon);
    const int titleLeft = kImageLeft + kImageWidth + kTitleGap;
    const int titleWidth = std::max(0, width() - titleLeft);
    sharingTitle_->setGeometry(titleLeft, 0, titleWidth, height());
    const QFontMetrics metrics(sharingTitle_->font());
    sharingTitle_->setText(metrics.elidedText(Localization::localized(QStringLiteral("ScreenViewSharingTitle")),
                                              Qt::ElideRight, titleWidth));
    sharingTitle_->setVisible(titleWidth > 0);
}

void ScreenViewSharingBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    painter.fillPath(shape, Palette::sharingBarCyan());
    painter.setPen(QPen(Palette::sharingBarCyan(), 1.0));
    painter.drawPath(shape);
}

} // namespace lc
