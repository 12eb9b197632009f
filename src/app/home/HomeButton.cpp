#include "app/home/HomeButton.h"

#include "app/core/ImageAsset.h"
#include "app/ui/Palette.h"

#include <QKeyEvent>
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
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Repainted when the pointer comes and goes, for the hover look.
    setAttribute(Qt::WA_Hover);
}

void HomeButton::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter press a focused category as Space does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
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

QRectF HomeButton::pictureBox() const
{
    return QRectF((width() - kPictureSize) * 0.5, kPictureTop, kPictureSize, kPictureSize);
}

QRectF HomeBigButton::pictureBox() const
{
    // Centred in the left half, beside the title's column.
    return QRectF(width() * 0.25 - kBigPictureSize * 0.5, (height() - kBigPictureSize) * 0.5 - kTitleLift,
                  kBigPictureSize, kBigPictureSize);
}

void HomeButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), Palette::windowBackground());
    // The panel lightens under the pointer and more while pressed; the keyboard focus is a cyan ring.
    const bool hovered = isEnabled() && underMouse();
    QColor panel = Palette::panelBackground();
    if (isDown())
        panel = panel.lighter(125);
    else if (hovered)
        panel = panel.lighter(112);
    QPen outline = isChecked() ? QPen(titleColor(true), 1.5) : QPen(hovered ? Palette::textPrimary() : Palette::strokeFaint(), 1.0);
    if (hasFocus())
        outline = QPen(Palette::accentCyan(), 2.5);
    painter.setPen(outline);
    painter.setBrush(panel);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1.25, 1.25, -1.25, -1.25), kCornerRadius, kCornerRadius);
    const QString name = isChecked() && !selectedImage_.isEmpty() ? selectedImage_ : normalImage_;
    if (!name.isEmpty()) {
        const QRectF box = pictureBox();
        if (name != picture_.name) {
            picture_.name = name;
            picture_.natural = ImageAsset::naturalSize(name);
            picture_.drawing = QImage();
        }
        const QSizeF fitted = QSizeF(picture_.natural).scaled(box.size(), Qt::KeepAspectRatio);
        const QRectF target(box.center().x() - fitted.width() * 0.5, box.center().y() - fitted.height() * 0.5,
                            fitted.width(), fitted.height());
        // Rendered at the screen's own pixels, so that the picture stays sharp at scale 2; kept until the
        // picture or its size changes, as a paint comes with every hover.
        const QSize pixels = (target.size() * devicePixelRatioF()).toSize();
        if (picture_.drawing.isNull() || picture_.drawing.size() != pixels)
            picture_.drawing = ImageAsset::image(name, pixels);
        painter.drawImage(target, picture_.drawing);
    }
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
