// The shared-files page in a main window, downloading from a loopback file server: choosing files, the
// batch and its rows, cancelling, the board's new or withdrawn list, thumbnails, what cannot be
// downloaded, the file manager, the end of the session, and how it looks with 3 and 300 files.

#include "LayoutCheck.h"
#include "SharedFileServer.h"
#include "TestUtil.h"

#include "app/core/AppNotifications.h"
#include "app/core/HomeManger.h"
#include "app/core/SharedMediaNotifications.h"
#include "app/sessionkit/SessionPage.h"
#include "app/sharedmedia/AspectFillImageView.h"
#include "app/sharedmedia/DownloadFiles.h"
#include "app/sharedmedia/DownloadManager.h"
#include "app/sharedmedia/ShareMediaCell.h"
#include "app/sharedmedia/ShareMediaTableView.h"
#include "app/sharedmedia/ShareMediaViewController.h"
#include "app/ui/AlertSheet.h"
#include "app/ui/PaddingButton.h"
#include "app/ui/WindowContent.h"
#include "platform/foundation/NotificationCenter.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QHash>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>

namespace lc {
namespace {

using test::SharedFileServer;

QByteArray png(const QColor& colour)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class ShareMediaPageTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        server.serve("/thumb.png", SharedFileServer::File::bytes(png(QColor(0xe0, 0x60, 0x20))));
        folder = downloadfiles::downloadsFolder();
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        HomeManger::resetShared();
        // The board whose files these are.
        HomeManger::shared().hostIP = QStringLiteral("127.0.0.1");
        manager = std::make_unique<DownloadManager>();
        manager->setReporter({.showFailedAlert = [this] { ++alerts; },
                              .showNoSpaceAlert = [this](qint64, qint64) { ++alerts; },
                              .showCompletedToast = [this](int n) { completedToasts.push_back(n); }});
        HomeManger::setToastPresenter([this](const QString& text) { toasts << text; });
        ShareMediaViewController::Environment& environment = ShareMediaViewController::environment();
        environment.downloads = manager.get();
        environment.makeHomePage = [] {
            auto* page = new QWidget;
            page->setObjectName(QStringLiteral("homePage"));
            return page;
        };
        SessionPage::environment().makeDiscoveryPage = [] {
            auto* page = new QWidget;
            page->setObjectName(QStringLiteral("discoveryPage"));
            return page;
        };
        environment.revealFile = [this](const QString& path) {
            revealed << path;
            return true;
        };
        ShareMediaViewController::bindDownloadNotifications();
        window = std::make_unique<QMainWindow>();
        setMainWindow(window.get());
    }
    void TearDown() override
    {
        manager->cancelAll();
        window.reset();
        setMainWindow(nullptr);
        ShareMediaViewController::environment() = {};
        SessionPage::environment() = {};
        ShareMediaViewController::bindDownloadNotifications();
        manager.reset();
        test::pump(50);
        HomeManger::setToastPresenter(nullptr);
        HomeManger::resetShared();
    }

    Media record(const QString& path, const QString& fileName, const QString& type, qint64 bytes = 2000) const
    {
        Media media;
        media.url = server.url(path);
        media.thumbnail = server.url("/thumb.png");
        media.fileName = fileName;
        media.fileSize = QStringLiteral("%1 KB").arg(bytes / 1000);
        media.clientName = QStringLiteral("Room 12");
        media.fileType = type;
        return media;
    }
    // The board's list, as the channel stores it.
    void share(const QList<Media>& list, bool announce = false)
    {
        HomeManger& home = HomeManger::shared();
        home.mediaListArray = list;
        home.rebuildMediaIndex();
        if (announce)
            NotificationCenter::defaultCenter().post(QString::fromLatin1(kShareMediaEnable));
    }
    ShareMediaViewController* open()
    {
        auto* page = new ShareMediaViewController;
        window->setCentralWidget(page);
        window->show();
        EXPECT_TRUE(test::waitUntil([&] { return page->isVisible(); }));
        test::pump(50);
        return page;
    }
    ShareMediaCell* row(ShareMediaViewController* page, int index) const { return page->table()->rowView(index); }
    QPushButton* downloadButton(ShareMediaViewController* page) const { return page->shareMediaView()->downloadButton(); }
    QString status(ShareMediaViewController* page, int index) const
    {
        ShareMediaCell* cell = row(page, index);
        return cell && cell->downloadStatusText()->isVisible() ? cell->downloadStatusText()->text() : QString();
    }
    static bool batchEnded() { return !HomeManger::shared().isDownloading; }

    SharedFileServer server;
    QString folder;
    std::unique_ptr<DownloadManager> manager;
    std::unique_ptr<QMainWindow> window;
    int alerts = 0;
    std::vector<int> completedToasts;
    QStringList toasts;
    QStringList revealed;
};

TEST_F(ShareMediaPageTest, ChosenFilesDownloadAndEveryRowFollowsItsDownload)
{
    server.serve("/a", SharedFileServer::File::generated(300000));
    server.serve("/b", SharedFileServer::File::generated(1000));
    // The board's address is fetched as the board wrote it, its escapes kept.
    server.serve("/c%2Fd%20e", SharedFileServer::File::generated(1000));
    share({record("/a", "holiday.final.jpg", "image", 300000), record("/b", "talk.mp4", "video"),
           record("/c%2Fd%20e", "notes.pdf", "pdf")});
    ShareMediaViewController* page = open();

    // The rows: the name without its extension, the client and size, the type's icon, the badge for videos.
    EXPECT_EQ(row(page, 0)->fileNameText()->text(), QStringLiteral("holiday.final"));
    EXPECT_EQ(row(page, 0)->fileDescriptionText()->text(), QStringLiteral("Room 12 300 KB"));
    EXPECT_FALSE(row(page, 0)->videoImage()->isVisible());
    EXPECT_TRUE(row(page, 1)->videoImage()->isVisible());
    ASSERT_TRUE(test::waitUntil([&] { return !row(page, 2)->previewImage()->image().isNull(); })) << "the thumbnail arrives";
    EXPECT_FALSE(page->shareMediaView()->emptyLabel()->isVisible());

    // Nothing chosen: the button does nothing.
    QTest::mouseClick(downloadButton(page), Qt::LeftButton);
    EXPECT_FALSE(HomeManger::shared().isDownloading);

    row(page, 0)->checkBoxButton()->click();
    row(page, 2)->checkBoxButton()->click();
    EXPECT_EQ(HomeManger::shared().selectedIDs.size(), 2);
    QTest::mouseClick(downloadButton(page), Qt::LeftButton);
    EXPECT_EQ(downloadButton(page)->text(), QStringLiteral("Cancel"));
    EXPECT_FALSE(page->shareMediaSelectAllButton()->isEnabled());
    EXPECT_FALSE(row(page, 1)->checkBoxButton()->isEnabled());

    ASSERT_TRUE(test::waitUntil(batchEnded, 20000));
    test::pump(50);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({"holiday.final.jpg", "notes.pdf"}));
    EXPECT_EQ(server.requests("/c%2Fd%20e"), 1);
    EXPECT_EQ(status(page, 0), QStringLiteral("Downloaded"));
    EXPECT_EQ(status(page, 1), QString()) << "not chosen, not downloaded";
    EXPECT_EQ(status(page, 2), QStringLiteral("Downloaded"));
    EXPECT_EQ(downloadButton(page)->text(), QStringLiteral("Download"));
    EXPECT_TRUE(page->shareMediaSelectAllButton()->isEnabled());
    EXPECT_TRUE(HomeManger::shared().selectedIDs.isEmpty());
    EXPECT_FALSE(row(page, 0)->checkBoxButton()->isChecked());
    EXPECT_EQ(completedToasts, std::vector<int>({2}));

    // A finished row shows its file in the file manager.
    ASSERT_TRUE(row(page, 2)->actionButton()->isVisible());
    row(page, 2)->actionButton()->click();
    EXPECT_EQ(revealed, QStringList({QDir(folder).filePath("notes.pdf")}));
}

TEST_F(ShareMediaPageTest, EachRowNamesItsFileWithoutItsExtension)
{
    const std::pair<const char*, const char*> names[] = {
        {"holiday.final.jpg", "holiday.final"}, {"README", "README"},     {".profile", ".profile"},
        {"..", ".."},                           {"...", "..."},           {"a.", "a"},
        {"dir/x.tar.gz", "dir/x.tar"},          {"v1.2/notes", "v1.2/notes"},
    };
    QList<Media> list;
    for (const auto& [name, shown] : names)
        list << record(QStringLiteral("/file%1").arg(list.size()), QString::fromLatin1(name), QStringLiteral("pdf"));
    share(list);
    ShareMediaViewController* page = open();
    for (int i = 0; i < int(std::size(names)); ++i) {
        ASSERT_NE(row(page, i), nullptr) << i;
        EXPECT_EQ(row(page, i)->fileNameText()->toolTip(), QString::fromLatin1(names[i].second)) << names[i].first;
    }
}

TEST_F(ShareMediaPageTest, SelectAllChoosesEveryFileOrNone)
{
    share({record("/a", "a.txt", "word"), record("/b", "b.txt", "excel"), record("/c", "c.txt", "Image")});
    ShareMediaViewController* page = open();
    PaddingButton* all = page->shareMediaSelectAllButton();
    EXPECT_EQ(all->text(), QStringLiteral("Select All"));
    all->click();
    EXPECT_EQ(HomeManger::shared().selectedIDs.size(), 3);
    EXPECT_EQ(all->text(), QStringLiteral("Deselect All"));
    EXPECT_TRUE(row(page, 1)->checkBoxButton()->isChecked());
    all->click();
    EXPECT_TRUE(HomeManger::shared().selectedIDs.isEmpty());
    EXPECT_FALSE(row(page, 1)->checkBoxButton()->isChecked());
    // The keyboard: the list takes Space for the current row's checkbox.
    page->table()->setFocus();
    QTest::keyClick(page->table(), Qt::Key_Down);
    QTest::keyClick(page->table(), Qt::Key_Space);
    EXPECT_TRUE(row(page, 1)->checkBoxButton()->isChecked());
}

TEST_F(ShareMediaPageTest, CancelStopsTheBatchAndTheRowsSayCancelled)
{
    server.serve("/slow", SharedFileServer::File::generated(2 * 1024 * 1024, 200000));
    share({record("/slow", "slow.bin", "pdf", 2 * 1024 * 1024)});
    ShareMediaViewController* page = open();
    row(page, 0)->checkBoxButton()->click();
    QTest::mouseClick(downloadButton(page), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return HomeManger::shared().progressByID.contains(server.url("/slow")); }));
    EXPECT_TRUE(row(page, 0)->progressIndicator()->isVisible());
    QTest::mouseClick(downloadButton(page), Qt::LeftButton);
    test::pump(50);
    EXPECT_EQ(status(page, 0), QStringLiteral("Canceled"));
    EXPECT_EQ(downloadButton(page)->text(), QStringLiteral("Download"));
    EXPECT_FALSE(row(page, 0)->checkBoxButton()->isChecked());
    ASSERT_TRUE(test::waitUntil([&] { return QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty(); }));
    EXPECT_EQ(alerts, 0);
}

TEST_F(ShareMediaPageTest, ANewListCancelsTheBatchAndAWithdrawnListEmptiesThePage)
{
    server.serve("/slow", SharedFileServer::File::generated(2 * 1024 * 1024, 200000));
    share({record("/slow", "slow.bin", "pdf", 2 * 1024 * 1024), record("/other", "other.bin", "pdf")});
    ShareMediaViewController* page = open();
    row(page, 0)->checkBoxButton()->click();
    QTest::mouseClick(downloadButton(page), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return HomeManger::shared().progressByID.contains(server.url("/slow")); }));

    share({record("/slow", "slow.bin", "pdf", 2 * 1024 * 1024), record("/new", "new.bin", "ppt")}, true);
    ASSERT_TRUE(test::waitUntil(batchEnded));
    test::pump(50);
    EXPECT_EQ(manager->runningCount(), 0);
    EXPECT_TRUE(HomeManger::shared().downloadStates.isEmpty());
    EXPECT_EQ(status(page, 0), QString()) << "the new list starts afresh";
    EXPECT_EQ(row(page, 1)->fileNameText()->text(), QStringLiteral("new"));
    EXPECT_EQ(downloadButton(page)->text(), QStringLiteral("Download"));

    HomeManger::shared().mediaListArray.clear();
    HomeManger::shared().rebuildMediaIndex();
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kShareMediaDisable));
    test::pump(50);
    EXPECT_EQ(page->table()->numberOfRows(), 0);
    EXPECT_TRUE(page->shareMediaView()->emptyLabel()->isVisible());
    EXPECT_EQ(window->centralWidget(), page) << "the page stays open";
}

TEST_F(ShareMediaPageTest, ASelectionWithNothingDownloadableLeavesThePageIdleAndSaysSo)
{
    Media escaping = record("/x", "..", "pdf");
    Media localFile = record("/y", "passwd", "pdf");
    localFile.url = QStringLiteral("file:///etc/passwd");
    Media noAddress = record("/z", "z.pdf", "pdf");
    noAddress.url.reset();
    share({escaping, localFile, noAddress});
    ShareMediaViewController* page = open();
    page->shareMediaSelectAllButton()->click();
    QTest::mouseClick(downloadButton(page), Qt::LeftButton);
    EXPECT_FALSE(HomeManger::shared().isDownloading);
    EXPECT_EQ(downloadButton(page)->text(), QStringLiteral("Download"));
    EXPECT_EQ(toasts, QStringList({QStringLiteral("None of the selected files can be downloaded.")}));
    EXPECT_EQ(manager->runningCount(), 0);
}

TEST_F(ShareMediaPageTest, AFailedBatchAlertReturnsThePageToIdleAndTheBackButtonGoesHome)
{
    server.serve("/gone", SharedFileServer::File::bytes("no", 404));
    share({record("/gone", "gone.pdf", "pdf")});
    ShareMediaViewController* page = open();
    row(page, 0)->checkBoxButton()->click();
    QTest::mouseClick(downloadButton(page), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return alerts == 1; }));
    EXPECT_EQ(status(page, 0), QStringLiteral("Failed"));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    page->shareMediaBackButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return window->centralWidget() && window->centralWidget()->objectName() == QLatin1String("homePage"); }));
}

TEST_F(ShareMediaPageTest, ALostSessionReturnsToTheBoardList)
{
    share({record("/a", "a.pdf", "pdf")});
    ShareMediaViewController* page = open();
    // The moderator disconnected this computer: the connect-failed alert first, then the board list.
    NotificationCenter::defaultCenter().post(QString::fromLatin1(notifications::kSocketDisconnected));
    AlertSheet* alert = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (alert = window->findChild<AlertSheet*>()) && alert->isVisible(); }));
    EXPECT_EQ(alert->requestType(), RequestType::connectFail);
    alert->didConfirmClick();
    ASSERT_TRUE(test::waitUntil([&] { return window->centralWidget() && window->centralWidget()->objectName() == QLatin1String("discoveryPage"); }));
    (void)page;

    // A lost heartbeat: straight to the board list.
    auto* second = open();
    NotificationCenter::defaultCenter().post(QString::fromLatin1(notifications::kHeartbeatDisconnected));
    ASSERT_TRUE(test::waitUntil([&] { return window->centralWidget() && window->centralWidget() != second; }));
    EXPECT_EQ(window->centralWidget()->objectName(), QStringLiteral("discoveryPage"));
}

// A thumbnail the board cannot give leaves the row with the picture of its file's kind: a drawing that one
// can see, for pictures as for documents and videos, as sharp as the screen (at scale 1 and 2).
TEST_F(ShareMediaPageTest, LayoutOfRowsWhoseThumbnailsDoNotCome)
{
    const QStringList types{"image", "video", "word", "ppt", "pdf", "excel"};
    QList<Media> list;
    for (const QString& type : types) {
        list.append(record(QStringLiteral("/") + type, QStringLiteral("file.") + type, type));
        list.back().thumbnail = server.url("/no-thumbnail.png");
    }
    share(list);
    const test::LogCapture log;
    ShareMediaViewController* page = open();
    // Every row has been told that its thumbnail is not coming.
    const auto toldNoThumbnail = [&](const QString& type) {
        return log.contains("no thumbnail for file." + type.toStdString() + ": the row keeps its file type's icon");
    };
    ASSERT_TRUE(test::waitUntil([&] { return std::all_of(types.begin(), types.end(), toldNoThumbnail); }));
    const qreal ratio = window->devicePixelRatioF();
    for (int i = 0; i < types.size(); ++i) {
        SCOPED_TRACE(types[i].toStdString());
        ShareMediaCell* cell = row(page, i);
        ASSERT_NE(cell, nullptr);
        EXPECT_TRUE(cell->previewImage()->image().isNull());
        EXPECT_EQ(cell->bgImage()->pixmap().devicePixelRatio(), ratio);
        const QImage icon = cell->grab(cell->bgImage()->geometry()).toImage();
        // The colours that each cover a twentieth of the icon: a flat square has one, a drawing more.
        QHash<QRgb, int> shares;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                ++shares[icon.pixel(x, y) & 0xf0f0f0];
        int broad = 0;
        for (int count : std::as_const(shares))
            broad += count * 20 >= icon.width() * icon.height() ? 1 : 0;
        EXPECT_GE(broad, 2) << "the icon is one flat colour";
    }
    EXPECT_TRUE(test::goodLayout(window.get(), QStringLiteral("shared-files-no-thumbnails")));
}

TEST_F(ShareMediaPageTest, LayoutOfTheSharedFilesWithThreeAndThreeHundredFiles)
{
    server.serve("/a", SharedFileServer::File::generated(1000));
    server.serve("/stall", SharedFileServer::File::generated(2 * 1024 * 1024, 800000));
    QList<Media> three{record("/a", "Quarterly results with a very long name that cannot fit the row.pdf", "pdf"),
                       record("/stall", "lecture-recording.mp4", "video", 2 * 1024 * 1024), record("/c", "whiteboard.png", "image")};
    share(three);
    ShareMediaViewController* page = open();
    row(page, 0)->checkBoxButton()->click();
    row(page, 1)->checkBoxButton()->click();
    QTest::mouseClick(downloadButton(page), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return status(page, 0) == QLatin1String("Downloaded") && HomeManger::shared().progressByID.value(server.url("/stall")) > 0.2; }));
    ASSERT_TRUE(test::waitUntil([&] { return !row(page, 2)->previewImage()->image().isNull(); }));
    test::pump(100);
    test::LayoutRules rules;
    for (int i = 0; i < 3; ++i)
        rules.elided << row(page, i)->fileNameText() << row(page, i)->fileDescriptionText();
    EXPECT_TRUE(test::goodLayout(window.get(), QStringLiteral("shared-files-3"), rules));
    QTest::mouseClick(downloadButton(page), Qt::LeftButton);

    QList<Media> many;
    for (int i = 0; i < 300; ++i)
        many.append(record(QStringLiteral("/f%1").arg(i), QStringLiteral("file-%1.docx").arg(i, 3, 10, QLatin1Char('0')), i % 2 ? "word" : "excel"));
    share(many, true);
    test::pump(100);
    page->table()->setFocus();
    for (int i = 0; i < 150; ++i)
        QTest::keyClick(page->table(), Qt::Key_Down);
    test::pump(100);
    EXPECT_EQ(page->table()->numberOfRows(), 300);
    EXPECT_LE(page->table()->findChildren<ShareMediaCell*>().size(), 12) << "only the rows on screen have views";
    test::LayoutRules manyRules;
    for (ShareMediaCell* cell : page->table()->findChildren<ShareMediaCell*>())
        manyRules.elided << cell->fileNameText() << cell->fileDescriptionText();
    EXPECT_TRUE(test::goodLayout(window.get(), QStringLiteral("shared-files-300"), manyRules));
}

} // namespace
} // namespace lc
