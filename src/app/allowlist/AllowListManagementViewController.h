#pragma once

// The allow-list editor: a panel laid over its owner with a switch, a grid of tiles (an add tile, then
// one per allowed application) and Save. It works on a copy of the list and the switch; only Save
// writes them ("allowBundleIDs", "isAllowListEnable", "isAllowListInitialized") and posts
// "allowListSettingChanged". The first time it ever opens, the list starts with the installed
// applications of the default list. Ids no installed application answers to stay on the list and
// are shown as not installed, so that an application removed for a while keeps its place.

#include "app/allowlist/AllowListItem.h"
#include "app/allowlist/AppSelectionViewController.h"
#include "platform/system/InstalledApplications.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;

namespace lc {


class AllowListManagementViewController : public QWidget {
    Q_OBJECT
public:
    explicit AllowListManagementViewController(QWidget* parent = nullptr);

    std::function<void()> onDismiss;
    // Set before start(): the switch starts on (the user switched the list on while it was empty).
    bool startWithToggleForcedOn = false;

    // Builds the panel and loads the list.
    void start();

    // Lays an editor over the main window's content; it goes away when saved.
    static AllowListManagementViewController* showOnMainWindow();

    const QStringList& tempAllowBundleIDs() const { return tempAllowBundleIDs_; }
    bool tempIsAllowListEnable() const { return tempIsAllowListEnable_; }
    const std::vector<AllowListItem>& items() const { return items_; }
    bool isLoaded() const { return loaded_; }
    AppSelectionViewController* appSelectionVC() const { return appSelectionVC_; }
    QPushButton* managementToggle() const { return managementToggle_; }
    QPushButton* saveButton() const { return saveButton_; }
    QLabel* descriptionLabel() const { return descriptionLabel_; }
    QWidget* tileWidget(int index) const;
    static int tileWidth(int gridWidth);

    void didManagementToggle(bool on);
    void didSave();
    void showAppSelection();
    void appSelectionConfirmed(const QStringList& bundleIDs);
    void dismissAppSelection();
    void removeApp(const QString& bundleID);

    static constexpr int kTileHeight = 56;
    static constexpr int kSpacing = 12;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupUI();
    void loadAllowList();
    void seedDefaultAllowList();
    void listReady(QStringList ids);
    void rebuildItems();
    void loadIcons();
    void layoutTiles();
    void positionTiles();
    void setToggle(bool on);

    bool suppressEmptyListAutoOffOnce_ = false;
    QStringList tempAllowBundleIDs_;
    bool tempIsAllowListEnable_ = false;
    bool loaded_ = false;
    QHash<QString, AppInfo> resolved_;
    std::vector<AllowListItem> items_;
    QPointer<AppSelectionViewController> appSelectionVC_;

    QLabel* titleLabel_ = nullptr;
    QLabel* descriptionLabel_ = nullptr;
    QPushButton* managementToggle_ = nullptr;
    QScrollArea* appScrollView_ = nullptr;
    QWidget* appCollectionView_ = nullptr;
    std::vector<QWidget*> tiles_;
    QPushButton* saveButton_ = nullptr;
};

} // namespace lc
