#pragma once

// The list of shared files: rows of one fixed height in a scrolling area. Only the rows on screen have
// a row view, and a row that scrolls away gives its view to the one that comes in, so a list of any
// length costs the same to show. The keyboard moves between rows with the arrow keys, toggles a row's
// checkbox with Space and presses its action button with Return.

#include <QAbstractScrollArea>

#include <vector>

namespace lc {

class ShareMediaCell;

class ShareMediaTableDataSource {
public:
    virtual ~ShareMediaTableDataSource() = default;
    virtual int numberOfRows() = 0;
    // Fills `cell` for `row`, a view taken from the reuse pool or made new.
    virtual void configure(ShareMediaCell& cell, int row) = 0;
};

class ShareMediaTableView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ShareMediaTableView(QWidget* parent = nullptr);

    void setDataSource(ShareMediaTableDataSource* dataSource) { dataSource_ = dataSource; }
    // Asks the data source for the number of rows and configures every row on screen again.
    void reloadData();
    // Configures row `row` again when it is on screen.
    void reloadRow(int row);
    int numberOfRows() const { return rows_; }
    // The view of `row` when it is on screen; none is made for the asking.
    ShareMediaCell* rowView(int row) const;
    // The height of all rows.
    int contentHeight() const;
    int currentRow() const { return current_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    struct Shown {
        int row;
        ShareMediaCell* cell;
    };
    void updateScrollBar();
    void layoutRows(bool reconfigure);
    void setCurrent(int row);
    void markCurrent();

    ShareMediaTableDataSource* dataSource_ = nullptr;
    int rows_ = 0;
    int current_ = -1;
    std::vector<Shown> shown_;
    std::vector<ShareMediaCell*> pool_;
};

} // namespace lc
