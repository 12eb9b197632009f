#pragma once

// One row of a network-test result table: the title on the left, the outcome on the right, or a thin
// separator line across the row.

#include "app/nettest/NetworkTestResult.h"

#include <QWidget>

class QLabel;
class QScrollArea;

namespace lc {

class NetworkTestTableCell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 30;
    static constexpr int kResultWidth = 86;

    explicit NetworkTestTableCell(QWidget* parent = nullptr);
    // Draws `row` as its kind says: headings white, passes dimmed, failures red, separators a line.
    void display(const NetworkTestResult& row);

    QLabel* titleText() const { return titleText_; }
    QLabel* resultText() const { return resultText_; }
    QWidget* line() const { return line_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* titleText_;
    QLabel* resultText_;
    QWidget* line_;
};

// The table of rows that the port page grows and the result page shows whole.
class NetworkTestResultTable : public QWidget {
    Q_OBJECT
public:
    explicit NetworkTestResultTable(QWidget* parent = nullptr);
    void setRows(const QList<NetworkTestResult>& rows);
    int rowCount() const;
    NetworkTestTableCell* cell(int row) const;
    // Keeps the last row in sight (the port page, as it grows).
    void scrollToBottom();

private:
    QScrollArea* scrollArea_;
    QWidget* content_;
    QList<NetworkTestTableCell*> cells_;
};

} // namespace lc
