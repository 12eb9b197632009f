#include "app/discovery/DiscoveryTableCell.h"

#include "app/core/ImageAsset.h"
#include "app/ui/Palette.h"

#include <QLabel>
#include <QPainter>

namespace lc {

DiscoveryTableCell::DiscoveryTableCell(QWidget* parent)
    : QWidget(parent), favoriteImage_(new QLabel(this)), deviceName_(new QLabel(this))
{
    // Clicks go to the table, which selects the row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    favoriteImage_->setPixmap(
        ImageAsset::pixmap(QString::fromLatin1(kFavoriteImage), QSize(kFavoriteSize, kFavoriteSize)));
    favoriteImage_->setHidden(true);
    deviceName_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    deviceName_->setTextFormat(Qt::PlainText);
    deviceName_->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; }")
                                   .arg(Palette::titleBarBackground().name(),
                                        Palette::textPrimary().name(QColor::HexArgb)));
}

void DiscoveryTableCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    favoriteImage_->setGeometry(0, (height() - kFavoriteSize) / 2, kFavoriteSize, kFavoriteSize);
    const int nameHeight = deviceName_->sizeHint().height();
    deviceName_->setGeometry(kNameLeading, (height() - nameHeight) / 2, width() - kNameLeading - kNameTrailing,
                             nameHeight);
}

void DiscoveryTableCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::titleBarBackground());
    painter.setPen(Palette::separator());
    painter.drawLine(kLineLeading, height() - 1, width(), height() - 1);
}

} // namespace lc
