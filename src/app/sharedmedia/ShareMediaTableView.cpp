#include "app/sharedmedia/ShareMediaTableView.h"

#include "app/sharedmedia/ShareMediaCell.h"
#include "app/ui/PageScroller.h"
#include "app/ui/Palette.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

namespace lc {

ShareMediaTableView::ShareMediaTableView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(darkScrollBarStyle());
    verticalScrollBar()->setSingleStep(ShareMediaCell::kHeight / 2);
}

void ShareMediaTableView::reloadData()
{
    rows_ = dataSource_ ? std::max(0, dataSource_->numberOfRows()) : 0;
    if (current_ >= rows_)
        current_ = rows_ - 1;
    updateScrollBar();
    layoutRows(true);
}

void ShareMediaTableView::reloadRow(int row)
{
    if (ShareMediaCell* cell = rowView(row); cell && dataSource_)
        dataSource_->configure(*cell, row);
}

ShareMediaCell* ShareMediaTableView::rowView(int row) const
{
    for (const Shown& shown : shown_)
        if (shown.row == row)
            return shown.cell;
    return nullptr;
}

int ShareMediaTableView::contentHeight() const
{
    return rows_ * ShareMediaCell::kHeight;
}

void ShareMediaTableView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), Palette::windowBackground());
}

void ShareMediaTableView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBar();
    layoutRows(false);
}

void ShareMediaTableView::scrollContentsBy(int, int)
{
    layoutRows(false);
}

bool ShareMediaTableView::viewportEvent(QEvent* event)
{
    // Clicks on the empty part of a row give the keyboard to the list.
    if (event->type() == QEvent::MouseButtonPress)
        setFocus(Qt::MouseFocusReason);
    return QAbstractScrollArea::viewportEvent(event);
}

void ShareMediaTableView::updateScrollBar()
{
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
}

void ShareMediaTableView::layoutRows(bool reconfigure)
{
    const int top = verticalScrollBar()->value();
    const int height = viewport()->height();
    const int first = rows_ == 0 ? 0 : top / ShareMediaCell::kHeight;
    const int last = rows_ == 0 ? -1 : std::min(rows_ - 1, (top + height - 1) / ShareMediaCell::kHeight);
    // Rows that left the screen give their views back.
    std::vector<Shown> kept;
    for (const Shown& shown : shown_) {
        if (shown.row >= first && shown.row <= last) {
            kept.push_back(shown);
        } else {
            shown.cell->hide();
            shown.cell->onCheckChanged = nullptr;
            shown.cell->onActionTapped = nullptr;
            pool_.push_back(shown.cell);
        }
    }
    shown_ = std::move(kept);
    for (int row = first; row <= last; ++row) {
        ShareMediaCell* cell = rowView(row);
        const bool fresh = cell == nullptr;
        if (fresh) {
            if (pool_.empty()) {
                cell = new ShareMediaCell(viewport());
            } else {
                cell = pool_.back();
                pool_.pop_back();
            }
            shown_.push_back({row, cell});
        }
        cell->setGeometry(0, row * ShareMediaCell::kHeight - top, viewport()->width(), ShareMediaCell::kHeight);
        if ((fresh || reconfigure) && dataSource_)
            dataSource_->configure(*cell, row);
        cell->show();
    }
    markCurrent();
}

void ShareMediaTableView::setCurrent(int row)
{
    if (rows_ == 0)
        return;
    current_ = std::clamp(row, 0, rows_ - 1);
    QScrollBar* bar = verticalScrollBar();
    const int top = current_ * ShareMediaCell::kHeight;
    if (top < bar->value())
        bar->setValue(top);
    else if (top + ShareMediaCell::kHeight > bar->value() + viewport()->height())
        bar->setValue(top + ShareMediaCell::kHeight - viewport()->height());
    markCurrent();
}

void ShareMediaTableView::markCurrent()
{
    for (const Shown& shown : shown_)
        shown.cell->setKeyboardCurrent(hasFocus() && shown.row == current_);
}

void ShareMediaTableView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (current_ < 0 && rows_ > 0)
        current_ = std::min(rows_ - 1, verticalScrollBar()->value() / ShareMediaCell::kHeight);
    markCurrent();
}

void ShareMediaTableView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    markCurrent();
}

void ShareMediaTableView::keyPressEvent(QKeyEvent* event)
{
    const int pageRows = std::max(1, viewport()->height() / ShareMediaCell::kHeight);
    switch (event->key()) {
    case Qt::Key_Down: setCurrent(current_ + 1); return;
    case Qt::Key_Up: setCurrent(current_ - 1); return;
    case Qt::Key_PageDown: setCurrent(current_ + pageRows); return;
    case Qt::Key_PageUp: setCurrent(current_ - pageRows); return;
    case Qt::Key_Home: setCurrent(0); return;
    case Qt::Key_End: setCurrent(rows_ - 1); return;
    case Qt::Key_Space:
        if (ShareMediaCell* cell = rowView(current_); cell && cell->checkBoxButton()->isEnabled())
            cell->checkBoxButton()->click();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (ShareMediaCell* cell = rowView(current_); cell && cell->actionButton()->isVisible()) {
            cell->actionButton()->click();
            return;
        }
        break;
    default: break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

} // namespace lc
