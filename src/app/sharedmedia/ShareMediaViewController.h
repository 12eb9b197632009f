#pragma once

// The page of the files the board shares, in the main window: the board's list with a checkbox a row,
// select all, download into the Downloads folder as one batch of the download manager (the same button
// cancels the batch), each row following its download, and the file manager showing a finished one. A new
// list from the board cancels the batch and starts the rows afresh; a withdrawn list empties the page.
// While the page is shown, its sheets' outcomes are handled here, and a lost session returns the main
// window to the discovery page.
//
// What must outlive the page (the selection, the download states and progress, whether a batch runs)
// lives in HomeManger; the download reports are recorded there by bindDownloadNotifications() whether or
// not the page is shown, so a page opened later shows how the downloads went.

#include "app/sharedmedia/ShareMediaTableView.h"
#include "app/sharedmedia/ShareMediaView.h"
#include "app/ui/ViewController.h"

#include <QCache>
#include <QImage>
#include <QPointer>

#include <functional>

class QNetworkAccessManager;
class QPushButton;
class QToolBar;

namespace lc {

class DownloadManager;
class PaddingButton;
class ShareMediaCell;
struct Media;

class ShareMediaViewController : public ViewController, public ShareMediaViewDelegate, private ShareMediaTableDataSource {
    Q_OBJECT
public:
    static constexpr const char* kBackButtonIdentifier = "shareMediaBackButton";
    static constexpr const char* kSelectAllButtonIdentifier = "ShareMediaSelectAllButton";
    static constexpr const char* kToolbarName = "shareMediaToolBar";
    // The pages this one hands over to and the services it uses, wired by the shell.
    // (The end of the session and the board's requests are SessionPage's.)
    struct Environment {
        std::function<QWidget*()> makeHomePage;
        // Shows a file selected in the file manager; false when none took it.
        std::function<bool(const QString& path)> revealFile;
        // The manager of the batches; DownloadManager::shared() when unset.
        DownloadManager* downloads = nullptr;
    };
    static Environment& environment();
    static DownloadManager& downloadManager();

    // Records every report of the download manager in the state store and redraws the page shown. Once,
    // at start-up (and by tests that make a manager of their own, after setting it).
    static void bindDownloadNotifications();

    explicit ShareMediaViewController(QWidget* parent = nullptr);
    ~ShareMediaViewController() override;

    ShareMediaView* shareMediaView() const { return shareMediaView_; }
    QPushButton* shareMediaBackButton() const { return shareMediaBackButton_; }
    PaddingButton* shareMediaSelectAllButton() const { return shareMediaSelectAllButton_; }
    ShareMediaTableView* table() const;

    // ShareMediaViewDelegate: starts a batch of the selected files, or cancels the running one.
    void didDownloadClick() override;
    void didSelectAllClick();
    void didBackClick();
    // A row's checkbox changed.
    void updateSelection(const QString& key, bool isOn);

    void updateStartButtonUI();
    void updateSelectAllButtonUI();
    void updateDownloadControls(bool isIdle);

    // The board's list changed or went while the page is shown.
    void refreshWithNewList();
    void refreshStopDownloadsOnly();

    // The board's requests and the failed batch's alert.
    void dismissViewController(QDialog* sheet) override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class ShareMediaDownloadRecorder;

    int numberOfRows() override;
    void configure(ShareMediaCell& cell, int row) override;
    void loadThumbnail(ShareMediaCell& cell, const QString& text);
    void reloadTable();
    void viewDidAppear();
    void viewDidDisappear();
    void dressWindow();

    ShareMediaView* shareMediaView_;
    QPushButton* shareMediaBackButton_;
    PaddingButton* shareMediaSelectAllButton_;
    QPointer<QToolBar> toolbar_;
    QNetworkAccessManager* thumbnails_;
    QCache<QString, QImage> thumbnailCache_;
    bool appeared_ = false;
};

} // namespace lc
