#pragma once

// One row of the recent pairing codes drop-down.

#include <QWidget>

class QLabel;

namespace lc {

class ConnectHistoryTableCell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTextHeight = 16;

    explicit ConnectHistoryTableCell(QWidget* parent = nullptr);

    QLabel* deviceName() const { return deviceName_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* deviceName_;
};

} // namespace lc
