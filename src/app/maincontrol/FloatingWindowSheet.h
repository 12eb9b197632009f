#pragma once

// The chooser of the client whose cast the board shows in its floating layout: lists the board's casting
// clients, follows the board's list while open, and on a choice sets the floating layout and tells the
// board. Back, a new layout from the board or the closing of every sheet ends it without a change.

#include "app/core/Device.h"
#include "platform/foundation/NotificationCenter.h"

#include <QDialog>
#include <QList>

class QLabel;
class QPushButton;
class QScrollArea;

namespace lc {

class FloatingWindowSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 28;

    explicit FloatingWindowSheet(QWidget* parent = nullptr);

    // The board's clients whose status casts, in the board's order.
    static QList<Device> candidates(const QList<Device>& list);

    const QList<Device>& devices() const { return devices_; }
    int tableViewH() const { return tableViewH_; }
    QList<QPushButton*> rows() const { return rows_; }
    QPushButton* cancelButton() const { return cancelButton_; }

    void reloadList();
    // Chooses the candidate in `row`; false for a row outside the list.
    bool shouldSelectRow(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void layoutViews();
    void closeSheet();

    QList<Device> devices_;
    QLabel* descriptionText_;
    QLabel* subDescriptionText_;
    QScrollArea* listScrollView_;
    QWidget* listTableView_;
    QList<QPushButton*> rows_;
    QPushButton* cancelButton_;
    int tableViewH_ = kRowHeight;
    Observations observations_;
};

} // namespace lc
