#include "app/update/UpdateSheet.h"

#include "app/ui/Palette.h"
#include "platform/foundation/MainQueue.h"

#include <QPainter>
#include <QPointer>

namespace lc {

UpdateSheet::UpdateSheet(const QString& name, QWidget* parent) : QDialog(parent)
{
    setObjectName(name);
    setWindowFlag(Qt::FramelessWindowHint);
}

void UpdateSheet::dismiss(int result)
{
    if (ended_)
        return;
    ended_ = true;
    done(result);
}

void UpdateSheet::dismissOnNextTurn()
{
    MainQueue::async([self = QPointer<UpdateSheet>(this)] {
        if (self)
            self->dismiss();
    });
}

void UpdateSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    layoutViews();
}

void UpdateSheet::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    layoutViews();
}

void UpdateSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::panelBackground());
}

} // namespace lc
