#pragma once

// The moderator window's content: the two layout tiles (the board's non-split layout and its split
// layout), the client count, the three tabs, the client list with its cover, and the do-not-disturb,
// clear-annotation and disconnect-all buttons. It reads the board's layout from the state store and
// reports every press to its delegate, the moderator window.

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;

namespace lc {

class BlurOverlayView;
class MainControlTypeButton;

// The tabs, in this order.
enum class MainControlType { mirrorUp = 0, mirrorDown = 1, connected = 2 };

class MainControlViewDelegate {
public:
    virtual ~MainControlViewDelegate() = default;
    virtual void didFloatingWindowClick() = 0;
    virtual void didSplitClick() = 0;
    virtual void didTypeClick(MainControlType type) = 0;
    virtual void didClearAnnotationClick() = 0;
    virtual void didDisconnectAllClick() = 0;
};

class MainControlView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 600;
    static constexpr int kRowHeight = 40;
    static constexpr QSize kListSize{384, 212};

    explicit MainControlView(QWidget* parent = nullptr);

    MainControlViewDelegate* delegate = nullptr;

    MainControlTypeButton* floatingWindowButton() const { return floatingWindowButton_; }
    MainControlTypeButton* splitButton() const { return splitButton_; }
    QLabel* connectDeviceText() const { return connectDeviceText_; }
    QPushButton* mirrorUpButton() const { return mirrorUpButton_; }
    QPushButton* mirrorDownButton() const { return mirrorDownButton_; }
    QPushButton* connectedButton() const { return connectedButton_; }
    QScrollArea* deviceListScrollView() const { return deviceListScrollView_; }
    QWidget* deviceListTableView() const { return deviceListTableView_; }
    BlurOverlayView* blurView() const { return blurView_; }
    QPushButton* doNotDisturbButton() const { return doNotDisturbButton_; }
    QPushButton* clearAnnotationButton() const { return clearAnnotationButton_; }
    QPushButton* disconnectAllButton() const { return disconnectAllButton_; }

    // The list's rows, top to bottom; the old rows are deleted. The list keeps its height (tableViewH)
    // until setTableHeight().
    void setRows(const QList<QWidget*>& rows);
    QList<QWidget*> rows() const { return rows_; }
    int contentHeight() const { return static_cast<int>(rows_.size()) * kRowHeight; }
    int tableViewH() const { return tableViewH_; }
    void setTableHeight(int height);

    // Every control in reading order: the tiles, the tabs, the cover's button, the rows' controls and the
    // buttons below the list.
    QList<QWidget*> keyboardOrder() const;
    // Brings the tiles, their captions and the do-not-disturb button in step with the state store.
    void updateButtonStates();
    void updateTitleColors();

    // The actions of the controls.
    void floatingWindowPressed();
    void splitPressed();
    void typePressed(QPushButton* tab);
    void doNotDisturbPressed();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutViews();
    void layoutRows();

    MainControlTypeButton* floatingWindowButton_;
    MainControlTypeButton* splitButton_;
    QLabel* connectDeviceText_;
    QPushButton* mirrorUpButton_;
    QPushButton* mirrorDownButton_;
    QPushButton* connectedButton_;
    QScrollArea* deviceListScrollView_;
    QWidget* deviceListTableView_;
    BlurOverlayView* blurView_;
    QPushButton* doNotDisturbButton_;
    QPushButton* clearAnnotationButton_;
    QPushButton* disconnectAllButton_;
    QList<QWidget*> rows_;
    int tableViewH_ = 0;
};

} // namespace lc
