#include "app/nettest/NetworkTestTableCell.h"

#include "app/ui/Palette.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace lc {

namespace {

void setTextColor(QLabel* label, const QColor& color)
{
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, color);
    label->setPalette(colors);
}

const QColor& failureColor()
{
    static const QColor red(Qt::red);
    return red;
}

} // namespace

NetworkTestTableCell::NetworkTestTableCell(QWidget* parent)
    : QWidget(parent), titleText_(new QLabel(this)), resultText_(new QLabel(this)), line_(new QWidget(this))
{
    setFixedHeight(kRowHeight);
    titleText_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    resultText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setTextColor(titleText_, Qt::white);
    setTextColor(resultText_, Qt::white);
    line_->setAutoFillBackground(true);
    QPalette lineColors = line_->palette();
    lineColors.setColor(QPalette::Window, colorWithHex(u"FFFFFF", 0.3));
    line_->setPalette(lineColors);
    line_->hide();
}

void NetworkTestTableCell::display(const NetworkTestResult& row)
{
    line_->hide();
    switch (row.type) {
    case NetworkTestType::title:
        titleText_->setText(row.title);
        setTextColor(titleText_, Qt::white);
        break;
    case NetworkTestType::success:
        titleText_->setText(row.title);
        resultText_->setText(row.shownResult());
        setTextColor(titleText_, colorWithHex(u"FFFFFF", 0.3));
        setTextColor(resultText_, colorWithHex(u"FFFFFF", 0.3));
        break;
    case NetworkTestType::fail:
        titleText_->setText(row.title);
        resultText_->setText(row.shownResult());
        setTextColor(titleText_, failureColor());
        setTextColor(resultText_, failureColor());
        break;
    case NetworkTestType::line:
        titleText_->clear();
        resultText_->clear();
        line_->show();
        break;
    }
}

void NetworkTestTableCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int textTop = (height() - 20) / 2;
    titleText_->setGeometry(0, textTop, width() - kResultWidth - 12, 20);
    resultText_->setGeometry(width() - kResultWidth, textTop, kResultWidth, 20);
    line_->setGeometry(0, height() / 2, width(), 1);
}

NetworkTestResultTable::NetworkTestResultTable(QWidget* parent)
    : QWidget(parent), scrollArea_(new QScrollArea(this)), content_(new QWidget)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollArea_);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea_->setWidgetResizable(true);
    QPalette colors = scrollArea_->palette();
    colors.setColor(QPalette::Window, colorWithHex(u"383C60"));
    scrollArea_->setPalette(colors);
    content_->setAutoFillBackground(true);
    content_->setPalette(colors);
    auto* rows = new QVBoxLayout(content_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addStretch();
    scrollArea_->setWidget(content_);
    // The rows read from the keyboard as one list that scrolls with the arrows.
    scrollArea_->setFocusPolicy(Qt::StrongFocus);
}

void NetworkTestResultTable::setRows(const QList<NetworkTestResult>& rows)
{
    auto* layout = static_cast<QVBoxLayout*>(content_->layout());
    while (cells_.size() > rows.size())
        delete cells_.takeLast();
    while (cells_.size() < rows.size()) {
        auto* cell = new NetworkTestTableCell(content_);
        layout->insertWidget(layout->count() - 1, cell);
        cells_.append(cell);
    }
    for (qsizetype i = 0; i < rows.size(); ++i)
        cells_[i]->display(rows[i]);
}

int NetworkTestResultTable::rowCount() const { return static_cast<int>(cells_.size()); }

NetworkTestTableCell* NetworkTestResultTable::cell(int row) const { return cells_.value(row); }

void NetworkTestResultTable::scrollToBottom()
{
    content_->adjustSize();
    scrollArea_->verticalScrollBar()->setValue(scrollArea_->verticalScrollBar()->maximum());
}

} // namespace lc
