#include "app/sharedmedia/ShareMediaViewController.h"

#include "app/core/BoardRequests.h"
#include "app/core/HomeManger.h"
#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/core/SharedMediaNotifications.h"
#include "app/sessionkit/SessionPage.h"
#include "app/sharedmedia/AspectFillImageView.h"
#include "app/sharedmedia/DownloadFiles.h"
#include "app/sharedmedia/DownloadManager.h"
#include "app/sharedmedia/ShareMediaCell.h"
#include "app/ui/AlertSheet.h"
#include "app/ui/ButtonStyles.h"
#include "app/ui/PaddingButton.h"
#include "app/ui/PageScroller.h"
#include "app/ui/Palette.h"
#include "app/ui/WindowContent.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <QDir>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScrollArea>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace lc {

namespace {

// Thumbnails kept between reloads of the rows, in kilobytes.
constexpr int kThumbnailCacheKB = 32 * 1024;

QString localized(const char* key)
{
    return Localization::localized(QString::fromLatin1(key));
}

// The page on screen, to which the download reports are drawn; none while another page is shown.
QPointer<ShareMediaViewController>& shownPage()
{
    static QPointer<ShareMediaViewController> page;
    return page;
}

struct FileTypeLook {
    const char* fileType;
    const char* icon;
    bool isVideo;
};

// The board's names of file types (compared exactly) and their icons.
constexpr FileTypeLook kFileTypeLooks[] = {
    {"image", "picture_default", false}, {"video", "videp_default", true}, {"word", "word", false},
    {"ppt", "ppt", false},               {"pdf", "pdf", false},            {"excel", "xlsx", false},
};

// The name without its extension: the last dot of the last path component and what follows it go; a name
// without a dot there, with only a leading one, or of dots alone ("..") stays whole.
QString withoutExtension(const QString& fileName)
{
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QStringView last = QStringView(fileName).mid(slash + 1);
    const bool dotsOnly = std::all_of(last.begin(), last.end(), [](QChar c) { return c == QLatin1Char('.'); });
    return dot > slash + 1 && !dotsOnly ? fileName.left(dot) : fileName;
}

} // namespace

// The download manager's reports, recorded in the state store for whichever page shows them.
class ShareMediaDownloadRecorder {
public:
    static void progressChanged(const QString& id, double fraction)
    {
        if (!HomeManger::shared().isDownloading)
            return;
        MainQueue::async([id, fraction] {
            HomeManger& home = HomeManger::shared();
            if (!home.isDownloading)
                return;
            const DownloadState::Kind kind = home.downloadStates.value(id).kind();
            if (kind != DownloadState::Kind::idle && kind != DownloadState::Kind::downloading)
                return;
            home.progressByID.insert(id, fraction);
            home.downloadStates.insert(id, DownloadState::downloading());
            if (ShareMediaViewController* page = shownPage(); page && home.indexByID.contains(id))
                if (ShareMediaCell* cell = page->table()->rowView(static_cast<int>(home.indexByID.value(id))))
                    cell->updateProgress(fraction);
        });
    }
    static void stateChanged(const QString& id, const DownloadState& state)
    {
        HomeManger& home = HomeManger::shared();
        home.downloadStates.insert(id, state);
        if (ShareMediaViewController* page = shownPage(); page && home.indexByID.contains(id))
            page->table()->reloadRow(static_cast<int>(home.indexByID.value(id)));
    }
    static void batchFinished()
    {
        LC_LOG_DEBUG("[ShareMediaViewController] Download finished");
        HomeManger& home = HomeManger::shared();
        home.isDownloading = false;
        home.selectedIDs.clear();
        MainQueue::async([] {
            if (ShareMediaViewController* page = shownPage())
                page->updateDownloadControls(true);
        });
    }
};

ShareMediaViewController::Environment& ShareMediaViewController::environment()
{
    static Environment environment;
    return environment;
}

DownloadManager& ShareMediaViewController::downloadManager()
{
    return environment().downloads ? *environment().downloads : DownloadManager::shared();
}

void ShareMediaViewController::bindDownloadNotifications()
{
    static Observations* observations = nullptr;
    delete observations;
    observations = new Observations;
    const void* manager = &downloadManager();
    // Only the manager's own reports, each read whole or not at all.
    observations->add(QString::fromLatin1(kDownloadProgressChanged), [manager](const Notification& n) {
        const QVariant id = n.userInfo.value(QString::fromLatin1(DownloadManager::kId));
        const QVariant fraction = n.userInfo.value(QString::fromLatin1(DownloadManager::kFraction));
        if (n.object == manager && id.typeId() == QMetaType::QString && fraction.typeId() == QMetaType::Double)
            ShareMediaDownloadRecorder::progressChanged(id.toString(), fraction.toDouble());
    });
    observations->add(QString::fromLatin1(kDownloadStateChanged), [manager](const Notification& n) {
        const QVariant id = n.userInfo.value(QString::fromLatin1(DownloadManager::kId));
        const QVariant state = n.userInfo.value(QString::fromLatin1(DownloadManager::kState));
        if (n.object == manager && id.typeId() == QMetaType::QString && state.canConvert<DownloadState>())
            ShareMediaDownloadRecorder::stateChanged(id.toString(), state.value<DownloadState>());
    });
    observations->add(QString::fromLatin1(kDownloadBatchFinished), [manager](const Notification& n) {
        if (n.object == manager)
            ShareMediaDownloadRecorder::batchFinished();
    });
}

ShareMediaViewController::ShareMediaViewController(QWidget* parent)
    : ViewController(parent),
      shareMediaView_(new ShareMediaView(this)),
      shareMediaBackButton_(new QPushButton),
      shareMediaSelectAllButton_(new PaddingButton),
      thumbnails_(new QNetworkAccessManager(this)),
      thumbnailCache_(kThumbnailCacheKB)
{
    setObjectName(QStringLiteral("ShareMediaViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // On a short screen the list gets shorter first; only below that does the page scroll.
    layout->addWidget(makePageScroller(shareMediaView_, ShareMediaView::kMinimumHeight, this));
    shareMediaView_->setDelegate(this);
    table()->setDataSource(this);

    shareMediaBackButton_->setObjectName(QString::fromLatin1(kBackButtonIdentifier));
    shareMediaBackButton_->setIcon(QIcon(ImageAsset::pixmap(QStringLiteral("toolbar_back"), QSize(30, 23))));
    shareMediaBackButton_->setIconSize(QSize(30, 23));
    shareMediaBackButton_->setFixedSize(30, 23);
    shareMediaBackButton_->setFlat(true);
    shareMediaBackButton_->setCursor(Qt::PointingHandCursor);
    shareMediaBackButton_->setToolTip(localized("ShareMediaBackButtonTitle"));
    shareMediaBackButton_->setAccessibleName(localized("ShareMediaBackButtonTitle"));
    shareMediaBackButton_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"
                                                        "QPushButton:focus { border: 2px solid #25ffff; border-radius: 4px; }"));
    connect(shareMediaBackButton_, &QPushButton::clicked, this, [this] { didBackClick(); });

    shareMediaSelectAllButton_->setObjectName(QString::fromLatin1(kSelectAllButtonIdentifier));
    shareMediaSelectAllButton_->setText(localized("ShareMediaSelectAllButtonTitle"));
    shareMediaSelectAllButton_->setFixedHeight(20);
    shareMediaSelectAllButton_->setCursor(Qt::PointingHandCursor);
    const QColor faint = colorWithHex(u"ffffff", 0.22);
    applyOutlineStyle(shareMediaSelectAllButton_, faint, faint, 4);
    setTitleColor(shareMediaSelectAllButton_, Qt::white);
    connect(shareMediaSelectAllButton_, &QPushButton::clicked, this, [this] { didSelectAllClick(); });
}

ShareMediaViewController::~ShareMediaViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    // The toolbar's buttons are this page's; a toolbar still in the window goes with them.
    if (toolbar_)
        delete toolbar_.data();
    else {
        delete shareMediaBackButton_;
        delete shareMediaSelectAllButton_;
    }
}

ShareMediaTableView* ShareMediaViewController::table() const
{
    return shareMediaView_->mediaListTableView();
}

// ---- Appearance ----

void ShareMediaViewController::showEvent(QShowEvent* event)
{
    ViewController::showEvent(event);
    if (appeared_)
        return;
    appeared_ = true;
    viewDidAppear();
}

void ShareMediaViewController::hideEvent(QHideEvent* event)
{
    ViewController::hideEvent(event);
    // Minimising the window is not leaving the page.
    if (event->spontaneous() || !appeared_)
        return;
    appeared_ = false;
    viewDidDisappear();
}

void ShareMediaViewController::viewDidAppear()
{
    shownPage() = this;
    dressWindow();
    reloadTable();
    // A batch that runs (started on an earlier visit) shows as running, so that the button says what it does.
    updateDownloadControls(!HomeManger::shared().isDownloading);
    NotificationCenter& center = NotificationCenter::defaultCenter();
    auto on = [this, &center](const char* name, std::function<void()> handler) {
        center.addObserver(
            this, QString::fromLatin1(name), [handler = std::move(handler)](const Notification&) { handler(); },
            Delivery::MainQueue);
    };
    on(kShareMediaEnable, [this] { refreshWithNewList(); });
    on(kShareMediaDisable, [this] { refreshStopDownloadsOnly(); });
    SessionPage::observeSessionLoss(this);
    table()->setFocus(Qt::OtherFocusReason);
    LC_LOG_INFO("[ShareMediaViewController] shared files shown: {} files", HomeManger::shared().mediaListArray.size());
}

void ShareMediaViewController::viewDidDisappear()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    if (shownPage() == this)
        shownPage() = nullptr;
}

void ShareMediaViewController::dressWindow()
{
    auto* mainWindow = qobject_cast<QMainWindow*>(window());
    if (!mainWindow || mainWindow == static_cast<QWidget*>(this))
        return;
    mainWindow->setWindowTitle(localized("ShareMediaTitle"));
    for (QToolBar* bar : mainWindow->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (bar != toolbar_)
            mainWindow->removeToolBar(bar);
    if (!toolbar_) {
        toolbar_ = new QToolBar;
        toolbar_->setObjectName(QString::fromLatin1(kToolbarName));
        toolbar_->setMovable(false);
        toolbar_->setFloatable(false);
        toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
        toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
        toolbar_->setStyleSheet(QStringLiteral("QToolBar { background: %1; border: none; spacing: 6px; padding: 6px 8px; }")
                                    .arg(Palette::titleBarBackground().name()));
        auto* space = new QWidget;
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        toolbar_->addWidget(shareMediaBackButton_);
        toolbar_->addWidget(space);
        toolbar_->addWidget(shareMediaSelectAllButton_);
    }
    mainWindow->addToolBar(Qt::TopToolBarArea, toolbar_);
    toolbar_->show();
    QWidget::setTabOrder(shareMediaBackButton_, shareMediaSelectAllButton_);
    QWidget::setTabOrder(shareMediaSelectAllButton_, table());
    QWidget::setTabOrder(table(), shareMediaView_->downloadButton());
    setWindowContentSize(this, kMainWindowContentSize);
    QPalette colors = mainWindow->palette();
    colors.setColor(QPalette::Window, Palette::windowBackground());
    mainWindow->setPalette(colors);
}

void ShareMediaViewController::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        didBackClick();
        return;
    }
    ViewController::keyPressEvent(event);
}

// ---- The rows ----

void ShareMediaViewController::reloadTable()
{
    table()->reloadData();
    shareMediaView_->emptyLabel()->setVisible(HomeManger::shared().mediaListArray.isEmpty());
}

int ShareMediaViewController::numberOfRows()
{
    return static_cast<int>(HomeManger::shared().mediaListArray.size());
}

void ShareMediaViewController::configure(ShareMediaCell& cell, int row)
{
    HomeManger& home = HomeManger::shared();
    if (row < 0 || row >= home.mediaListArray.size())
        return;
    const Media media = home.mediaListArray.at(row);
    if (!media.fileName || !media.fileSize || !media.clientName || !media.thumbnail || !media.fileType)
        return;
    // A type the program does not know keeps the icon the row had.
    cell.videoImage()->hide();
    for (const FileTypeLook& look : kFileTypeLooks)
        if (*media.fileType == QLatin1String(look.fileType))
            cell.setFileTypeIcon(QString::fromLatin1(look.icon), look.isVideo);
    cell.media = media;
    cell.previewImage()->setImage(QImage());
    const QString key = media.identityKey();
    const DownloadState state = home.downloadStates.value(key);
    cell.checkBoxButton()->setChecked(home.selectedIDs.contains(key));
    if (home.isDownloading) {
        cell.onCheckChanged = nullptr;
    } else {
        cell.onCheckChanged = [page = QPointer<ShareMediaViewController>(this), key](bool isOn) {
            if (page)
                page->updateSelection(key, isOn);
        };
    }
    cell.setTexts(withoutExtension(*media.fileName), *media.clientName + QLatin1Char(' ') + *media.fileSize);
    loadThumbnail(cell, *media.thumbnail);
    switch (state.kind()) {
    case DownloadState::Kind::idle:
        cell.showNormalUI();
        cell.onActionTapped = nullptr;
        break;
    case DownloadState::Kind::downloading:
        cell.showDownloadingUI();
        cell.onActionTapped = [key] { downloadManager().cancel(key); };
        break;
    case DownloadState::Kind::completed:
        cell.showCompletedUI();
        cell.onActionTapped = [path = state.localURL().toLocalFile()] {
            const auto& reveal = environment().revealFile;
            if (!reveal || !reveal(path))
                LC_LOG_WARN("[ShareMediaViewController] no file manager showed the downloaded file");
        };
        break;
    case DownloadState::Kind::failed:
        cell.showFailedUI();
        cell.onActionTapped = nullptr;
        break;
    case DownloadState::Kind::cancelled:
        cell.showCancelledUI();
        cell.onActionTapped = nullptr;
        break;
    }
    cell.checkBoxButton()->setEnabled(!home.isDownloading);
}

void ShareMediaViewController::loadThumbnail(ShareMediaCell& cell, const QString& text)
{
    if (const QImage* cached = thumbnailCache_.object(text)) {
        cell.previewImage()->setImage(*cached);
        return;
    }
    const BoardHosts board = BoardHosts::connectedBoard();
    const std::optional<QUrl> address = boardResourceUrl(text, board);
    if (!address)
        return;
    QNetworkReply* reply = getFromBoard(*thumbnails_, boardResourceRequest(*address), board, kBoardThumbnailBytes);
    connect(reply, &QNetworkReply::finished, &cell, [this, reply, target = QPointer<ShareMediaCell>(&cell), text] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QImage image;
        if (reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299)
            image = QImage::fromData(reply->readAll());
        if (!image.isNull())
            thumbnailCache_.insert(text, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
        // A row that shows another file by now keeps that file's picture.
        if (!target || !target->media || target->media->thumbnail != text)
            return;
        target->previewImage()->setImage(image);
        if (image.isNull())
            LC_LOG_DEBUG("[ShareMediaViewController] no thumbnail for {}: the row keeps its file type's icon",
                         target->media->fileName.value_or(QString()));
    });
}

// ---- Selection and the buttons ----

void ShareMediaViewController::updateSelection(const QString& key, bool isOn)
{
    HomeManger& home = HomeManger::shared();
    if (isOn)
        home.selectedIDs.insert(key);
    else
        home.selectedIDs.remove(key);
    updateStartButtonUI();
    updateSelectAllButtonUI();
}

void ShareMediaViewController::updateStartButtonUI()
{
    const qsizetype selected = HomeManger::shared().selectedIDs.size();
    QPushButton* button = shareMediaView_->downloadButton();
    if (selected > 0)
        applyWhiteOutlineStyle(button, colorWithHex(u"3f446d"));
    else
        applyClippedOutlineStyle(button, colorWithHex(u"3f446d"), colorWithHex(u"ffffff", 0.35), 15);
    LC_LOG_DEBUG("[ShareMediaViewController] {} selected", selected);
}

void ShareMediaViewController::updateSelectAllButtonUI()
{
    const HomeManger& home = HomeManger::shared();
    const bool all = !home.mediaListArray.isEmpty() && home.selectedIDs.size() == home.mediaListArray.size();
    shareMediaSelectAllButton_->setText(localized(all ? "ShareMediaDeselectAllButtonTitle" : "ShareMediaSelectAllButtonTitle"));
    setTitleColor(shareMediaSelectAllButton_, Qt::white);
    shareMediaSelectAllButton_->updateGeometry();
    // Nothing to select in an empty list, nor while a download runs.
    shareMediaSelectAllButton_->setEnabled(!home.mediaListArray.isEmpty() && !home.isDownloading);
}

void ShareMediaViewController::updateDownloadControls(bool isIdle)
{
    QPushButton* button = shareMediaView_->downloadButton();
    if (isIdle) {
        button->setText(localized("ShareMediaDownloadButtonTitle"));
        button->setEnabled(true);
        updateStartButtonUI();
    } else {
        button->setText(localized("ShareMediaCancelButtonTitle"));
        applyWhiteOutlineStyle(button, colorWithHex(u"3f446d"));
        button->setEnabled(true);
    }
    reloadTable();
    updateSelectAllButtonUI();
}

void ShareMediaViewController::didSelectAllClick()
{
    HomeManger& home = HomeManger::shared();
    if (home.mediaListArray.isEmpty())
        return;
    if (home.selectedIDs.size() == home.mediaListArray.size()) {
        home.selectedIDs.clear();
    } else {
        home.selectedIDs.clear();
        for (const Media& media : std::as_const(home.mediaListArray))
            home.selectedIDs.insert(media.identityKey());
    }
    for (int row = 0; row < table()->numberOfRows() && row < home.mediaListArray.size(); ++row)
        if (ShareMediaCell* cell = table()->rowView(row))
            cell->checkBoxButton()->setChecked(home.selectedIDs.contains(home.mediaListArray.at(row).identityKey()));
    updateStartButtonUI();
    updateSelectAllButtonUI();
}

void ShareMediaViewController::didBackClick()
{
    QWidget* home = environment().makeHomePage ? environment().makeHomePage() : nullptr;
    if (!home) {
        LC_LOG_ERROR("[ShareMediaViewController] no home page to return to");
        return;
    }
    switchWindowContent(home);
}

void ShareMediaViewController::didDownloadClick()
{
    HomeManger& home = HomeManger::shared();
    DownloadManager& manager = downloadManager();
    if (home.isDownloading) {
        const QStringList ids = manager.cancelAll();
        for (const QString& id : ids)
            home.downloadStates.insert(id, DownloadState::cancelled());
        home.isDownloading = false;
        home.selectedIDs.clear();
        updateDownloadControls(true);
        return;
    }
    const QList<Media> chosen = home.selectedMedia();
    if (chosen.isEmpty())
        return;
    const QString folder = downloadfiles::downloadsFolder();
    const BoardHosts board = BoardHosts::connectedBoard();
    QList<DownloadItem> items;
    for (const Media& media : chosen) {
        // Only what a board may name: an http or https address of the board itself, and a plain file name.
        const std::optional<QUrl> url = media.url ? boardResourceUrl(*media.url, board) : std::nullopt;
        const std::optional<QString> name = downloadfiles::safeFileName(media.fileName);
        if (!url || !name || folder.isEmpty()) {
            LC_LOG_WARN("[ShareMediaViewController] not downloadable: {}", media.fileName.value_or(QString()));
            continue;
        }
        DownloadItem item;
        item.id = media.identityKey();
        item.media = media;
        item.url = *url;
        item.hosts = board;
        item.destinationURL = QUrl::fromLocalFile(QDir(folder).filePath(*name));
        items.append(item);
    }
    if (items.isEmpty()) {
        // Nothing would ever end such a batch: the page stays idle and says why.
        LC_LOG_WARN("[ShareMediaViewController] none of the {} selected files can be downloaded", chosen.size());
        HomeManger::showToast(localized("ShareMediaNothingToDownload"));
        return;
    }
    home.isDownloading = true;
    updateDownloadControls(false);
    manager.startBatch(items);
}

// ---- The board's list ----

void ShareMediaViewController::refreshWithNewList()
{
    downloadManager().cancelAll();
    HomeManger& home = HomeManger::shared();
    home.isDownloading = false;
    home.selectedIDs.clear();
    home.downloadStates.clear();
    home.progressByID.clear();
    MainQueue::async(this, [this] { updateDownloadControls(true); });
}

void ShareMediaViewController::refreshStopDownloadsOnly()
{
    MainQueue::async(this, [this] { updateDownloadControls(true); });
}

} // namespace lc
