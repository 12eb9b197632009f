#pragma once

// The moderator's advanced settings: mirror confirmation, synchronization and the connection window, each
// a row with a switch that the board may lock (and do-not-disturb locks mirror confirmation), and the
// button that gives up main control. It also answers the board's requests while it is shown.

#include "app/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
#include <QToolBar>

namespace lc {

enum class AdvanceSetting { mirrorConfirm = 0, synchronize = 1, connectionWindow = 2 };

class MCAdvanceCellDelegate {
public:
    virtual ~MCAdvanceCellDelegate() = default;
    virtual void didToggle(AdvanceSetting setting) = 0;
};

// One settings row: title, description (red when locked) and the switch.
class MCAdvanceCell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 101;
    explicit MCAdvanceCell(QWidget* parent = nullptr);

    MCAdvanceCellDelegate* delegate = nullptr;
    std::optional<AdvanceSetting> advanceSetting;
    QLabel* titleText() const { return titleText_; }
    QLabel* descriptionText() const { return descriptionText_; }
    QPushButton* toggleButton() const { return toggleButton_; }
    QString descriptionKey;
    void didToggleClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* titleText_;
    QLabel* descriptionText_;
    QPushButton* toggleButton_;
};

class MainControlAdvanceViewController : public ViewController, public MCAdvanceCellDelegate {
    Q_OBJECT
public:
    static constexpr int kHeight = 71 + 3 * (MCAdvanceCell::kHeight + 20) + 30 + 22 + 12;

    explicit MainControlAdvanceViewController(QWidget* parent = nullptr);
    ~MainControlAdvanceViewController() override;

    static MCAdvanceCell* makeSettingCell(AdvanceSetting setting);
    QList<MCAdvanceCell*> rows() const { return rows_; }
    QPushButton* abandonButton() const { return abandonButton_; }
    QPushButton* mainControlBackButton() const { return mainControlBackButton_; }

    void reloadSettings();
    void didToggle(AdvanceSetting setting) override;
    void didAbandonClick();
    void didBackClick();
    void dismissViewController(QDialog* sheet) override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void observe();
    // Tab: the toolbar's back button, the switches top to bottom, then the abandon button.
    void orderTabChain();
    void checkAvailability();

    QWidget* content_;
    QWidget* list_;
    QList<MCAdvanceCell*> rows_;
    QPushButton* abandonButton_;
    QPushButton* mainControlBackButton_;
    QPointer<QToolBar> toolbar_;
    bool appeared_ = false;
};

} // namespace lc
