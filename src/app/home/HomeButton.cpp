#include "app/home/HomeButton.h"

#include "app/core/ImageAsset.h"
#include "app/ui/Palette.h"

#include <QPainter>

namespace lc {

namespace {

QColor titleColor(bool on)
{
    return on ? colorWithHex(u"25FFFF") : colorWithHex(u"ffffff", 0.85);
}

} // namespace

HomeButton::HomeButton(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void HomeButton::setTitleText(const QString& text)
{
    titleText_ = text;
    update();
}

void HomeButton::setImages(const QString& normal, const QString& selected)
{
    normalImage_ = normal;
    selectedImage_ = selected;
    update();
}

QRectF HomeButton::titleColumn() const
{
    return QRectF(0, 0, width(), height());
}

double HomeButton::titleTop(double columnHeight, double textHeight) const
{
    return (columnHeight - textHeight) * 0.5 - kTitleLift + kTitleOffset;
}

QRectF HomeBigButton::titleColumn() const
{
    return QRectF(width() * 0.5 + kColumnGap, 0, width() * 0.5 - kColumnGap, height());
}

double HomeBigButton::titleTop(double columnHeight, double textHeight) const
{
    return (columnHeight - textHeight) * 0.5 - kTitleLift;
}

void HomeButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), Palette::windowBackground());
    const QString name = isChecked() && !selectedImage_.isEmpty() ? selectedImage_ : normalImage_;
    if (!name.isEmpty())
        painter.drawImage(QRectF(rect()), ImageAsset::image(name, size()));
    if (titleText_.isEmpty())
        return;

    const QRectF column = titleColumn();
    const int flags = static_cast<int>(titleAlignment()) | Qt::AlignTop | Qt::TextWordWrap;
    const QRectF measured = painter.boundingRect(QRectF(column.left(), 0, column.width(), 1e6), flags, titleText_);
    const QRectF box(column.left(), titleTop(height(), measured.height()), column.width(), measured.height());
    // A title longer than its column wraps inside it and is cut at the button's edges.
    painter.setClipRect(column.intersected(QRectF(rect())));
    painter.setPen(titleColor(isChecked()));
    painter.drawText(box, flags, titleText_);
}

} // namespace lc
