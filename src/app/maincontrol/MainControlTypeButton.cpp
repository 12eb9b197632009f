#include "app/maincontrol/MainControlTypeButton.h"

#include "app/core/ImageAsset.h"
#include "app/ui/Palette.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QTextOption>

namespace lc {

namespace {

// The caption sits this far below the tile's centre line, under the picture.
constexpr double kCaptionDrop = 55.0;
constexpr double kCaptionLift = 3.0;
constexpr int kPictureInset = 12;

} // namespace

MainControlTypeButton::MainControlTypeButton(QWidget* parent) : QPushButton(parent)
{
    setCheckable(true);
    setFlat(true);
    setFocusPolicy(Qt::StrongFocus);
    setAutoDefault(true);
    setCursor(Qt::PointingHandCursor);
}

void MainControlTypeButton::setTitleText(const QString& text)
{
    titleText_ = text;
    setAccessibleName(text);
    update();
}

void MainControlTypeButton::setImages(const QString& offImage, const QString& onImage)
{
    offImage_ = offImage;
    onImage_ = onImage;
    update();
}

QRect MainControlTypeButton::captionRect() const
{
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WordWrap);
    const QRectF measured = fontMetrics().boundingRect(QRect(0, 0, width(), 10000), Qt::AlignHCenter | Qt::TextWordWrap, titleText_);
    const double textHeight = measured.height();
    const double y = (height() - textHeight) * 0.5 - kCaptionLift + kCaptionDrop;
    return QRectF(0, y, width(), textHeight).toAlignedRect();
}

void MainControlTypeButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), colorWithHex(u"383c60"));
    const QString image = isChecked() ? onImage_ : offImage_;
    if (!image.isEmpty()) {
        // The picture above the caption, its proportions kept.
        const QRect area(kPictureInset, kPictureInset, width() - 2 * kPictureInset, captionRect().top() - 2 * kPictureInset);
        const QImage natural = ImageAsset::image(image);
        QSize fitted = natural.isNull() ? area.size() : natural.size().scaled(area.size(), Qt::KeepAspectRatio);
        const QRect target(area.x() + (area.width() - fitted.width()) / 2, area.y() + (area.height() - fitted.height()) / 2,
                           fitted.width(), fitted.height());
        painter.drawPixmap(target, ImageAsset::pixmap(image, fitted));
    }
    if (hasFocus()) {
        painter.setPen(QPen(Palette::accentCyan(), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
    painter.save();
    painter.setClipRect(rect());
    painter.setPen(isChecked() ? colorWithHex(u"25ffff") : colorWithHex(u"ffffff", 0.85));
    painter.drawText(captionRect(), Qt::AlignHCenter | Qt::TextWordWrap, titleText_);
    painter.restore();
}

} // namespace lc
