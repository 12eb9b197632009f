#pragma once

// One row of the application picker: check box, icon and name (at most two lines).

#include <QWidget>

class QLabel;

namespace lc {

class AppSelectionCellView : public QWidget {
    Q_OBJECT
public:
    explicit AppSelectionCellView(QWidget* parent = nullptr);

    void configure(const QString& name, const QPixmap& icon, bool isSelected);

    bool isSelected() const { return selected_; }
    QLabel* nameLabel() const { return nameLabel_; }

private:
    void setupUI();

    QLabel* checkboxView_ = nullptr;
    QLabel* iconView_ = nullptr;
    QLabel* nameLabel_ = nullptr;
    bool selected_ = false;
};

} // namespace lc
