#include "app/casting/MirrorContentCell.h"

#include "app/core/HomeManger.h"
#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace lc {
namespace {

constexpr int kMargin = 8;
constexpr int kLineHeight = 22;
constexpr int kNameGap = 5;
constexpr QSize kLargePicture{282, 176};
constexpr QSize kCompactPicture{176, 110};
constexpr int kIconSide = 20;
constexpr int kIconGap = 2;
constexpr int kIconTextGap = 4;

QLabel* makeText(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    MirrorContentCell::setTextColor(label, Qt::white);
    label->hide();
    return label;
}

// A label whose text is cut at its end, with the whole text as its tool tip, when it is too long.
void fitText(QLabel* label)
{
    const QString full = label->property("fullText").toString();
    const QString shown = label->fontMetrics().elidedText(full, Qt::ElideRight, label->width());
    label->setText(shown);
    label->setToolTip(shown == full ? QString() : full);
}

} // namespace

MirrorContentCell::MirrorContentCell(QWidget* parent)
    : QFrame(parent), cellImage_(new QLabel(this)), cellText_(makeText(this)), cellDescriptionText_(makeText(this)),
      cellIconImage_(new QLabel(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    cellImage_->setAlignment(Qt::AlignCenter);
    cellImage_->setAttribute(Qt::WA_TransparentForMouseEvents);
    cellImage_->hide();
    cellIconImage_->setAlignment(Qt::AlignCenter);
    cellIconImage_->setAttribute(Qt::WA_TransparentForMouseEvents);
    cellIconImage_->hide();
    cellDescriptionText_->setProperty("fullText", Localization::localized(QStringLiteral("MirrorContentDisplayDescription")));
    setImage(ImageAsset::image(QStringLiteral("button_file_normal")));
}

void MirrorContentCell::loadView()
{
    if (layout_ != Layout::none)
        return;
    const HomeManger& home = HomeManger::shared();
    const bool screenTab = home.mirrorSelectedContentType == MirrorContentType::screen;
    const QSize picture = screenTab && home.mirrorContents.size() <= 2 ? kLargePicture : kCompactPicture;
    const int width = (picture == kLargePicture ? kLargeSize : kCompactSize).width();
    cellImage_->setGeometry(kMargin, kMargin, picture.width(), picture.height());
    cellImage_->show();
    const int nameTop = kMargin + picture.height() + kNameGap;
    if (picture == kLargePicture) {
        layout_ = Layout::large;
        cellText_->setGeometry(kMargin, nameTop, width - 2 * kMargin, kLineHeight);
        cellDescriptionText_->setGeometry(kMargin, nameTop + kLineHeight, width - 2 * kMargin, kLineHeight);
        cellDescriptionText_->show();
    } else if (!screenTab) {
        layout_ = Layout::compactWindow;
        cellIconImage_->setGeometry(kMargin, kMargin + picture.height() + kIconGap, kIconSide, kIconSide);
        cellIconImage_->show();
        const int textLeft = kMargin + kIconSide + kIconTextGap;
        cellText_->setGeometry(textLeft, nameTop, width - kMargin - textLeft, kLineHeight);
    } else {
        layout_ = Layout::compactScreen;
        cellText_->setGeometry(kMargin, nameTop, width - 2 * kMargin, kLineHeight);
    }
    cellText_->show();
    fitText(cellText_);
    fitText(cellDescriptionText_);
    // The picture is drawn again at the size it now has.
    if (const QVariant image = cellImage_->property("sourceImage"); image.isValid())
        setImage(image.value<QImage>());
}

void MirrorContentCell::setBackgroundColor(const QColor& color)
{
    background_ = color;
    update();
}

void MirrorContentCell::setBorderColor(const QColor& color)
{
    border_ = color;
    update();
}

void MirrorContentCell::setTextColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QColor MirrorContentCell::textColor(const QLabel* label)
{
    return label->palette().color(QPalette::WindowText);
}

void MirrorContentCell::setText(QLabel* label, const QString& text)
{
    label->setProperty("fullText", text);
    fitText(label);
}

QString MirrorContentCell::fullText(const QLabel* label)
{
    return label->property("fullText").toString();
}

void MirrorContentCell::setImage(const QImage& image)
{
    cellImage_->setProperty("sourceImage", image);
    if (image.isNull() || cellImage_->size().isEmpty()) {
        cellImage_->clear();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap = QPixmap::fromImage(image.scaled(cellImage_->size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    cellImage_->setPixmap(pixmap);
}

void MirrorContentCell::setIcon(const QImage& icon)
{
    if (icon.isNull()) {
        cellIconImage_->clear();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap = QPixmap::fromImage(icon.scaled(QSize(kIconSide, kIconSide) * ratio, Qt::KeepAspectRatio,
                                                    Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    cellIconImage_->setPixmap(pixmap);
}

void MirrorContentCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(kBorderWidth / 2.0, kBorderWidth / 2.0, -kBorderWidth / 2.0,
                                                -kBorderWidth / 2.0);
    QPainterPath shape;
    shape.addRoundedRect(body, kCornerRadius, kCornerRadius);
    painter.fillPath(shape, background_);
    if (border_.alpha() > 0) {
        painter.setPen(QPen(border_, kBorderWidth));
        painter.drawPath(shape);
    }
    if (hasFocus()) {
        // The keyboard's place, distinct from the chosen tile's cyan border.
        painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
        painter.drawRoundedRect(body.adjusted(3, 3, -3, -3), kCornerRadius - 3, kCornerRadius - 3);
    }
}

void MirrorContentCell::mousePressEvent(QMouseEvent* event)
{
    QFrame::mousePressEvent(event);
    emit activated();
}

void MirrorContentCell::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit activated();
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace lc
