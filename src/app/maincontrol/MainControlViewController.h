#pragma once

// The main window's content while this computer is the board's moderator: the board's clients in three
// tabs, the board's layout, single clients through the row switches and the per-client sheet, clearing
// all annotations, disconnecting every client, the advanced settings and the tutorial; it also answers
// the board's main-control and cast requests while it is shown.

#include "app/core/Device.h"
#include "app/maincontrol/BlurOverlayView.h"
#include "app/maincontrol/MCDeviceCell.h"
#include "app/maincontrol/MainControlView.h"
#include "app/ui/TutorialViewDelegate.h"
#include "app/ui/ViewController.h"

#include <QList>
#include <QPointer>

#include <optional>

class QPushButton;
#include <QToolBar>

namespace lc {

class AlertSheet;
class MainControlTutorialView;

class MainControlViewController : public ViewController,
                                  public MainControlViewDelegate,
                                  public BlurOverlayViewDelegate,
                                  public MCDeviceCellDelegate,
                                  public TutorialViewDelegate {
    Q_OBJECT
public:
    static constexpr QSize kControllerSheetSize{306, 137};
    static constexpr QSize kFloatingSheetSize{306, 381};
    static constexpr const char* kCloseFloatingview = "closeFloatingview";

    explicit MainControlViewController(QWidget* parent = nullptr);
    ~MainControlViewController() override;

    MainControlView* mainControlView() const { return mainControlView_; }
    MainControlTutorialView* tutorialView();
    QPushButton* mainControlBackButton() const { return mainControlBackButton_; }
    QPushButton* mainControlAdviceButton() const { return mainControlAdviceButton_; }
    QPushButton* mainControlTutorialButton() const { return mainControlTutorialButton_; }
    QToolBar* toolbar() const { return toolbar_; }
    MainControlType mainControlType() const { return mainControlType_; }
    const QList<Device>& devices() const { return devices_; }
    std::optional<Device> abandonDevice() const { return abandonDevice_; }

    // The client list.
    void reloadDevices();
    void reloadTable();
    int numberOfRows();
    MCDeviceCell* makeDeviceCell(int row);
    void applyCoverRule();

    // MainControlViewDelegate.
    void didFloatingWindowClick() override;
    void didSplitClick() override;
    void didTypeClick(MainControlType type) override;
    void didClearAnnotationClick() override;
    void didDisconnectAllClick() override;
    // BlurOverlayViewDelegate.
    void didForegroundClick() override;
    // MCDeviceCellDelegate.
    void refreshClient(const Device& device) override;
    void showControllerSheet(const Device& device) override;
    // TutorialViewDelegate.
    void tutorialViewDidDismiss() override;

    // Toolbar actions.
    void didBackClick();
    void didAdviceClick();
    void didTutorialClick();

    void askAbandonConfirmation(const Device& device);
    void abandonMainControl();
    void showAdvanceUnavailableAlert();
    void dismissViewController(QDialog* sheet) override;

    // The board's list after one client was changed by a row: every entry of the same client becomes
    // the changed record, keeping its own uid; the board's next list replaces it anyway.
    static QList<Device> mergedClientList(const QList<Device>& list, const Device& changed);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void viewDidAppear();
    void viewDidDisappear();
    void observe();
    void setCountLine();
    // Tab: the toolbar, then the page in reading order.
    void orderTabChain();
    void sendLayout(const Device& device);
    void handOver();

    MainControlView* mainControlView_;
    QPushButton* mainControlBackButton_;
    QPushButton* mainControlAdviceButton_;
    QPushButton* mainControlTutorialButton_;
    QPointer<QToolBar> toolbar_;
    MainControlTutorialView* tutorialView_ = nullptr;
    MainControlType mainControlType_ = MainControlType::mirrorUp;
    QList<Device> devices_;
    QList<Device> devicesMirrorUp_, devicesTxButton_, devicesAirplay_, devicesMiracast_, devicesChromeCast_,
        devicesWebcasting_, devicesMirrorDown_, devicesConnected_;
    std::optional<Device> abandonDevice_;
    bool appeared_ = false;
    // A reload for the board's newest client list waits on the main queue.
    bool listReloadQueued_ = false;
};

} // namespace lc
