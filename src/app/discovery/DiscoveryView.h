#pragma once

// What the user sees on the discovery page: the same-network illustration, the pairing-code row, the
// board list with its refresh and filter controls, and the drop-down of recent codes. It decides
// nothing: buttons go to the delegate, the tables are filled by the page's controller.

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QTableWidget;

namespace lc {

class HomeImage;
class ProgressSpinner;
class TextField;

class DiscoveryViewDelegate {
public:
    virtual ~DiscoveryViewDelegate() = default;
    virtual void refreshDiscovery() = 0;
    virtual void connectWithPairingCode() = 0;
    virtual void openFilter() = 0;
    virtual void closeFilter() = 0;
};

class DiscoveryView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kSameNetworkKey = "SameNetwork";
    static constexpr const char* kConnectTitleKey = "PairinfCodeConfirm";
    static constexpr const char* kDividingLineKey = "DividingLineText";
    static constexpr const char* kConnectDevicesKey = "ConnectDevices";
    static constexpr const char* kTitleImage = "mac_illustration_same_network";
    static constexpr const char* kPairingCodeImage = "pairing_code";
    static constexpr const char* kDeviceImage = "device";
    static constexpr const char* kFilterImage = "connectSearchDeviceNormal";
    static constexpr const char* kRefreshImage = "refresh_normal";
    static constexpr const char* kCloseFilterImage = "connectSearchCloseNormal";

    static constexpr int kBoardTableTag = 0;
    static constexpr int kHistoryTableTag = 1;
    static constexpr int kBoardRowHeight = 40;
    static constexpr int kHistoryRowHeight = 22;
    static constexpr int kInitialDeviceListHeight = 100;
    static constexpr int kInitialHistoryHeight = 110;
    static constexpr double kCornerRadius = 12;

    explicit DiscoveryView(QWidget* parent = nullptr);

    void setDelegate(DiscoveryViewDelegate* delegate) { delegate_ = delegate; }
    DiscoveryViewDelegate* delegate() const { return delegate_; }

    // The confirm button's two looks; both stay clickable.
    void setConnectButtonReady(bool ready);
    bool isConnectButtonReady() const { return connectButtonReady_; }

    void setDeviceListTableViewH(int height);
    int deviceListTableViewH() const { return deviceListTableViewH_; }
    void setConnectHistoryTableViewH(int height);
    int connectHistoryTableViewH() const { return connectHistoryTableViewH_; }
    void setProgressIndicatorHidden(bool hidden);
    void setFilterViewHidden(bool hidden);
    // A line under the board list saying why boards cannot answer; empty hides it.
    void setDiscoveryProblem(const QString& text);
    QLabel* discoveryProblemText() const { return discoveryProblemText_; }
    QLabel* searchingText() const { return searchingText_; }

    QLabel* connetDescriptionText() const { return connetDescriptionText_; }
    HomeImage* titleImage() const { return titleImage_; }
    QLabel* pairingCodeImage() const { return pairingCodeImage_; }
    TextField* pairingCodeText() const { return pairingCodeText_; }
    QPushButton* connectButton() const { return connectButton_; }
    QFrame* line() const { return line_; }
    QLabel* dividingLineText() const { return dividingLineText_; }
    QLabel* connetDeviceImage() const { return connetDeviceImage_; }
    QLabel* connetDeviceText() const { return connetDeviceText_; }
    ProgressSpinner* progressIndicator() const { return progressIndicator_; }
    QPushButton* filterButton() const { return filterButton_; }
    QPushButton* refreshButton() const { return refreshButton_; }
    QWidget* filterView() const { return filterView_; }
    QPushButton* closeFilterButton() const { return closeFilterButton_; }
    TextField* filterText() const { return filterText_; }
    QWidget* deviceListScrollView() const { return deviceListScrollView_; }
    QTableWidget* deviceListTableView() const { return deviceListTableView_; }
    // The drop-down of earlier codes is made the first time it is asked for: most starts never open it.
    QTableWidget* connectHistoryTableView();

    // Button actions: each asks the delegate, when there is one.
    void didSelectRefresh();
    void didSelectPairCode();
    void didSelectFilter();
    void didSelectCloseFilter();

signals:
    // A row of the board list or of the drop-down was clicked; `tag` says which (kBoardTableTag,
    // kHistoryTableTag).
    void rowClicked(int tag, int row);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupView();
    void layoutViews();
    QLabel* makeCaption(const char* key, const QColor& color);
    QPushButton* makeIconButton(const char* image, QWidget* parent);
    QTableWidget* makeTable(QWidget* parent, int tag, const QString& name = {});
    void placeConnectHistoryTableView();

    DiscoveryViewDelegate* delegate_ = nullptr;
    QLabel* connetDescriptionText_ = nullptr;
    HomeImage* titleImage_ = nullptr;
    QLabel* pairingCodeImage_ = nullptr;
    TextField* pairingCodeText_ = nullptr;
    QPushButton* connectButton_ = nullptr;
    QFrame* line_ = nullptr;
    QLabel* dividingLineText_ = nullptr;
    QLabel* connetDeviceImage_ = nullptr;
    QLabel* connetDeviceText_ = nullptr;
    QLabel* discoveryProblemText_ = nullptr;
    QLabel* searchingText_ = nullptr;
    ProgressSpinner* progressIndicator_ = nullptr;
    QPushButton* filterButton_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    QWidget* filterView_ = nullptr;
    QPushButton* closeFilterButton_ = nullptr;
    TextField* filterText_ = nullptr;
    QWidget* deviceListScrollView_ = nullptr;
    QTableWidget* deviceListTableView_ = nullptr;
    QTableWidget* connectHistoryTableView_ = nullptr;
    int deviceListTableViewH_ = kInitialDeviceListHeight;
    int connectHistoryTableViewH_ = kInitialHistoryHeight;
    bool connectButtonReady_ = false;
};

} // namespace lc
