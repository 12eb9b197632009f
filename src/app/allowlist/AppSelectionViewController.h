#pragma once

// The application picker: a dimmed overlay over its owner with a dialog that lists the installed
// applications (scanned off the main thread when it opens), each with a check box, and a search field
// that narrows the list by name. Confirm hands back every checked desktop-file id; close hands back
// nothing. The owner removes the picker in both cases.

#include "platform/system/InstalledApplications.h"

#include <QHash>
#include <QPixmap>
#include <QSet>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace lc {

class AppSearchContainer;

class AppSelectionViewController : public QWidget {
    Q_OBJECT
public:
    explicit AppSelectionViewController(QWidget* parent = nullptr);

    // Set before start(): copied into the selection once.
    QSet<QString> alreadyAddedBundleIDs;
    std::function<void(const QStringList&)> onConfirm;
    std::function<void()> onCancel;

    // Builds the dialog and starts the scan.
    void start();

    const QList<AppInfo>& allApps() const { return allApps_; }
    const QList<AppInfo>& filteredApps() const { return filteredApps_; }
    const QSet<QString>& selectedBundleIDs() const { return selectedBundleIDs_; }
    bool isScanFinished() const { return scanFinished_; }
    bool isSearchActive() const { return isSearchActive_; }
    void toggleSelection(int row);
    void applySearchFilter();
    void didTapClose();
    void didConfirm();

    QLineEdit* searchField() const { return searchField_; }
    QListWidget* tableView() const { return tableView_; }
    QPushButton* confirmButton() const { return confirmButton_; }
    QPushButton* closeButton() const { return closeButton_; }
    AppSearchContainer* searchContainer() const { return searchContainer_; }
    QWidget* dialogView() const { return dialogView_; }

    static constexpr QSize kDialogSize{316, 440};
    static constexpr int kRowHeight = 52;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Escape closes as the close button does; Return confirms (or closes, on the focused close button).
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupUI();
    void loadInstalledApps();
    void publish(QList<AppInfo> apps);
    void reloadTable();
    void reloadRow(int row);
    void updateSearchBorder(bool mouseInside);
    QPixmap iconFor(const AppInfo& app);

    QList<AppInfo> allApps_;
    QList<AppInfo> filteredApps_;
    QSet<QString> selectedBundleIDs_;
    QHash<QString, QPixmap> icons_;
    bool scanFinished_ = false;
    bool isSearchActive_ = false;
    bool mouseInSearch_ = false;

    QWidget* dialogView_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QLabel* descriptionLabel_ = nullptr;
    AppSearchContainer* searchContainer_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QListWidget* tableView_ = nullptr;
    QPushButton* confirmButton_ = nullptr;
};

// The icon of a desktop entry's Icon value (a theme name or a file), or a null picture.
QPixmap applicationIcon(const QString& icon, int size);

} // namespace lc
