#include "app/discovery/ConnectHistoryTableCell.h"

#include <QLabel>

namespace lc {

ConnectHistoryTableCell::ConnectHistoryTableCell(QWidget* parent) : QWidget(parent), deviceName_(new QLabel(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAutoFillBackground(true);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, Qt::white);
    setPalette(colors);
    deviceName_->setTextFormat(Qt::PlainText);
    deviceName_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // 13 screen pixels, so that the code fits its 16-pixel row at any font resolution.
    QFont font = deviceName_->font();
    font.setPixelSize(13);
    deviceName_->setFont(font);
    deviceName_->setStyleSheet(QStringLiteral("QLabel { background: white; color: black; padding-left: 4px; }"));
}

void ConnectHistoryTableCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    deviceName_->setGeometry(0, (height() - kTextHeight) / 2, width(), kTextHeight);
}

} // namespace lc
