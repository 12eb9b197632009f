#include "app/discovery/ConnectHistoryTableCell.h"

#include "app/ui/Palette.h"

#include <QLabel>

namespace lc {

ConnectHistoryTableCell::ConnectHistoryTableCell(QWidget* parent) : QWidget(parent), deviceName_(new QLabel(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The drop-down's colour: whatever lies under the open drop-down stays hidden behind its rows.
    setAutoFillBackground(true);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, Palette::titleBarBackground());
    setPalette(colors);
    deviceName_->setTextFormat(Qt::PlainText);
    deviceName_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // 13 screen pixels, so that the code fits its 16-pixel row at any font resolution.
    QFont font = deviceName_->font();
    font.setPixelSize(13);
    deviceName_->setFont(font);
    deviceName_->setStyleSheet(QStringLiteral("QLabel { background: transparent; color: %1; padding-left: 6px; }")
                                   .arg(Palette::textPrimary().name(QColor::HexArgb)));
}

void ConnectHistoryTableCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    deviceName_->setGeometry(0, (height() - kTextHeight) / 2, width(), kTextHeight);
}

} // namespace lc
