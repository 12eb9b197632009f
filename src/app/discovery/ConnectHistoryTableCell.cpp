#include "app/discovery/ConnectHistoryTableCell.h"

#include "app/ui/Palette.h"

#include <QLabel>
#include <QPainter>

namespace lc {

ConnectHistoryTableCell::ConnectHistoryTableCell(QWidget* parent) : QWidget(parent), deviceName_(new QLabel(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent); // see paintEvent
    deviceName_->setTextFormat(Qt::PlainText);
    deviceName_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // 13 screen pixels, so that the code fits its 16-pixel row at any font resolution.
    QFont font = deviceName_->font();
    font.setPixelSize(13);
    deviceName_->setFont(font);
    deviceName_->setStyleSheet(QStringLiteral("QLabel { background: transparent; color: %1; padding-left: 6px; }")
                                   .arg(Palette::textPrimary().name(QColor::HexArgb)));
}

void ConnectHistoryTableCell::paintEvent(QPaintEvent*)
{
    // The drop-down's colour, painted by the row itself: whatever lies under the open drop-down stays
    // hidden behind its rows. A palette colour would not do: the page's style sheet gives the row the
    // palette of its own rules when the row is styled, a white window.
    QPainter(this).fillRect(rect(), Palette::titleBarBackground());
}

void ConnectHistoryTableCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    deviceName_->setGeometry(0, (height() - kTextHeight) / 2, width(), kTextHeight);
}

} // namespace lc
