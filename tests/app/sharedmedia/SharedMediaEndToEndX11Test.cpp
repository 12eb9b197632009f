// The shipped executable downloads what a board on loopback shares: the board's "shareMedia" list, the
// download toolbar item, files chosen with the keyboard, and the files in the desktop's Downloads folder
// (an XDG user folder of its own here). Twice with the same profile, once with addresses whose escapes
// must reach the board as it wrote them, and once with the board withdrawing its list in the middle of a
// download.

#include "FakeBoard.h"
#include "PairedApplication.h"
#include "PrivateNetwork.h"
#include "SharedFileServer.h"
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lc {
namespace {

using test::FakeBoard;
using test::PairedApplication;
using test::RealApplication;
using test::SharedFileServer;

// The download item of the home page's toolbar, below the 19-pixel menu bar.
const QPoint kDownloadItem{366, 40};
constexpr qint64 kBigFile = 3 * 1024 * 1024 + 5;

class SharedMediaEndToEndX11 : public testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X server of scripts/test";
        QString why;
        if (!test::enterPrivateNetwork(&why))
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(desktop.start()) << "needs Xvfb and openbox";
        board.script().askPassword = false;
        ASSERT_TRUE(board.listen());
        ASSERT_TRUE(files.start());
        files.serve("/share/big", SharedFileServer::File::generated(kBigFile));
        files.serve("/share/report", SharedFileServer::File::bytes("the board's report"));
        files.serve("/share/escape", SharedFileServer::File::bytes("stays inside"));
        files.serve("/share/stall", SharedFileServer::File::generated(8 * 1024 * 1024, 500000));
        // The desktop names its own Downloads folder.
        QDir().mkpath(home.filePath("config_home"));
        QFile dirs(home.filePath("config_home/user-dirs.dirs"));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n");
        dirs.close();
        QDir().mkpath(incoming());
        QFile kept(QDir(incoming()).filePath("report.pdf"));
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        kept.write("the user's own report");
    }

    QString incoming() const { return home.filePath("Incoming"); }
    RealApplication::Launch launch() const
    {
        return RealApplication::Launch().withSettings(PairedApplication::settings(board)).onDisplay(desktop.display());
    }
    QJsonObject entry(const QString& path, const QString& fileName, const QString& type, const QString& size = "1 MB") const
    {
        return {{"url", files.url(path)}, {"thumbnail", files.url("/none.png")}, {"fileName", fileName},
                {"fileSize", size}, {"clientName", "Room 12"}, {"fileType", type}};
    }
    void share(const QJsonArray& list)
    {
        board.sendJson({{"type", "shareMedia"}, {"cmd", "enable"}, {"data", QJsonObject{{"list", list}}}});
    }
    QStringList incomingFiles() const { return QDir(incoming()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    QByteArray read(const QString& name) const
    {
        QFile file(QDir(incoming()).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Pairs `app` with the board, shares the file that stalls, opens the shared files and starts its
    // download from the keyboard; returns once half a megabyte of it has left the file server.
    void startStalledDownload(PairedApplication& app, QString& window)
    {
        window = app.mainWindow();
        ASSERT_FALSE(window.isEmpty());
        ASSERT_TRUE(app.pair(window)) << app.output().toStdString();
        share({entry("/share/stall", "recording.mp4", "video", "8 MB")});
        ASSERT_TRUE(app.click(window, kDownloadItem));
        ASSERT_TRUE(app.waitForOutput("[ShareMediaViewController] shared files shown: 1 files")) << app.output().toStdString();
        const qint64 sentBefore = files.bytesSent();
        for (const char* keys : {"space", "Tab", "space"})
            ASSERT_TRUE(app.key(window, QString::fromLatin1(keys)));
        ASSERT_TRUE(test::waitUntil([&] { return files.bytesSent() >= sentBefore + 500000; }, 20000));
    }

    QTemporaryDir home;
    test::PrivateDesktop desktop;
    FakeBoard board{QHostAddress::LocalHost};
    SharedFileServer files;
};

TEST_F(SharedMediaEndToEndX11, TheBoardsFilesLandInTheDownloadsFolderTwiceWithoutReplacingAnything)
{
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        PairedApplication app(home.path(), board, launch());
        ASSERT_TRUE(board.waitForNoClient(20000));
        const QString window = app.mainWindow();
        ASSERT_FALSE(window.isEmpty());
        ASSERT_TRUE(app.pair(window)) << app.output().toStdString();
        share({entry("/share/big", "lecture.mp4", "video", "3 MB"), entry("/share/report", "report.pdf", "pdf"),
               entry("/share/escape", "../../../escape.txt", "word")});
        ASSERT_TRUE(app.click(window, kDownloadItem));
        ASSERT_TRUE(app.waitForOutput("[ShareMediaViewController] shared files shown: 3 files")) << app.output().toStdString();

        // Each row chosen from the keyboard, then the download button.
        for (const char* keys : {"space", "Down", "space", "Down", "space", "Tab", "space"})
            ASSERT_TRUE(app.key(window, QString::fromLatin1(keys)));
        ASSERT_TRUE(app.waitForOutput("[DownloadManager] the batch ended: 3 completed")) << app.output().toStdString();
        app.screenshot(QStringLiteral("Shared Files"), QStringLiteral("end-to-end-shared-files-%1.png").arg(run),
                       [](const QImage&) { return true; });
        ASSERT_TRUE(app.terminate());
        board.closeClient();
    }
    EXPECT_EQ(incomingFiles(), QStringList({"escape (1).txt", "escape.txt", "lecture (1).mp4", "lecture.mp4", "report (1).pdf",
                                            "report (2).pdf", "report.pdf"}));
    EXPECT_EQ(read("report.pdf"), QByteArray("the user's own report"));
    EXPECT_EQ(read("report (2).pdf"), QByteArray("the board's report"));
    EXPECT_EQ(read("escape.txt"), QByteArray("stays inside"));
    EXPECT_EQ(read("lecture (1).mp4"), SharedFileServer::pattern(0, kBigFile));
    EXPECT_FALSE(QFile::exists(home.filePath("escape.txt")));
}

// The board's addresses hold escapes (a space, a name that is not ASCII, an escaped slash, a plus, a
// query): each is asked for as the board wrote it, and each file lands under the name the board gave.
TEST_F(SharedMediaEndToEndX11, EscapedAddressesAreDownloadedAsTheBoardWroteThem)
{
    struct Row {
        const char* target;
        QString fileName;
    };
    const Row rows[] = {
        {"/share/e%20report.xlsx", QStringLiteral("e report.xlsx")},
        {"/share/caf%C3%A9%20%E6%9D%B1.pdf", QStringLiteral("caf\u00e9 \u6771.pdf")},
        {"/share/a%2Fb.txt", QStringLiteral("a-b.txt")},
        {"/share/a+b.txt", QStringLiteral("a+b.txt")},
        {"/share/get?id=7&name=x%20y", QStringLiteral("query.txt")},
    };
    QJsonArray list;
    for (const Row& row : rows) {
        files.serve(QString::fromLatin1(row.target), SharedFileServer::File::bytes(QByteArray(row.target)));
        list.append(entry(QString::fromLatin1(row.target), row.fileName, "word"));
    }
    PairedApplication app(home.path(), board, launch());
    const QString window = app.mainWindow();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(app.pair(window)) << app.output().toStdString();
    share(list);
    ASSERT_TRUE(app.click(window, kDownloadItem));
    ASSERT_TRUE(app.waitForOutput("[ShareMediaViewController] shared files shown: 5 files")) << app.output().toStdString();
    // Each row chosen from the keyboard, then the download button.
    QStringList keys;
    for (qsizetype row = 0; row < list.size(); ++row)
        keys << QStringLiteral("space") << QStringLiteral("Down");
    keys.last() = QStringLiteral("Tab");
    keys << QStringLiteral("space");
    for (const QString& key : keys)
        ASSERT_TRUE(app.key(window, key));
    ASSERT_TRUE(app.waitForOutput("[DownloadManager] the batch ended: 5 completed")) << app.output().toStdString();
    app.screenshot(QStringLiteral("Shared Files"), QStringLiteral("end-to-end-shared-files-escaped.png"), [](const QImage&) { return true; });
    ASSERT_TRUE(app.terminate());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.target);
        EXPECT_EQ(files.requests(QString::fromLatin1(row.target)), 1);
        EXPECT_EQ(read(row.fileName), QByteArray(row.target));
    }
    EXPECT_EQ(incomingFiles().size(), static_cast<qsizetype>(std::size(rows)) + 1) << incomingFiles().join(", ").toStdString();
}

TEST_F(SharedMediaEndToEndX11, ABoardThatWithdrawsItsListMidDownloadLeavesNothingBehind)
{
    PairedApplication app(home.path(), board, launch());
    QString window;
    ASSERT_NO_FATAL_FAILURE(startStalledDownload(app, window));
    board.sendJson({{"type", "shareMedia"}, {"cmd", "disable"}});
    ASSERT_TRUE(app.waitForOutput("[DownloadManager] response id:")) << app.output().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return incomingFiles() == QStringList({"report.pdf"}); }, 10000))
        << incomingFiles().join(", ").toStdString();
    app.screenshot(QStringLiteral("Shared Files"), QStringLiteral("end-to-end-shared-files-withdrawn.png"), [](const QImage&) { return true; });
    EXPECT_TRUE(app.terminate());
}

// The moderator removes this computer while a file downloads: the board hears the goodbye, the download
// stops without leaving a part behind, the connection-failed alert comes on the shared-files page, and
// closing it ends on the board list. Twice with the same profile.
TEST_F(SharedMediaEndToEndX11, RemovedByTheModeratorMidDownloadSaysGoodbyeAndEndsOnTheBoardList)
{
    const QString stop = QStringLiteral(R"({"cmd":"stop","type":"connection"})");
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        PairedApplication app(home.path(), board, launch());
        QString window;
        ASSERT_NO_FATAL_FAILURE(startStalledDownload(app, window));

        const int goodbyes = board.count(stop);
        board.sendJson({{"type", "hostController"}, {"cmd", "connection"}, {"action", "disconnect"}});
        ASSERT_TRUE(test::waitUntil([&] { return board.count(stop) == goodbyes + 1; }, 20000)) << app.output().toStdString();
        ASSERT_TRUE(app.waitForOutput("Downloads cancelled due to disconnect action")) << app.output().toStdString();
        ASSERT_TRUE(app.waitForOutput("the connection-failed alert is shown")) << app.output().toStdString();
        ASSERT_TRUE(board.waitForNoClient(20000));
        const QString alert = app.waitForSheet(window);
        ASSERT_FALSE(alert.isEmpty()) << app.output().toStdString();
        app.screenshotOfScreen(QStringLiteral("end-to-end-removed-mid-download-%1.png").arg(round));
        // The alert's one button has the keyboard.
        ASSERT_TRUE(app.key(alert, QStringLiteral("Return")));
        ASSERT_TRUE(app.waitForOutput("the session ends; back to discovery")) << app.output().toStdString();
        // The board list again: the discovery page is made anew.
        ASSERT_TRUE(test::waitUntil([&] { return app.output().count("[DiscoveryViewController] OS Version") == 2; }, 20000))
            << app.output().toStdString();
        EXPECT_EQ(incomingFiles(), QStringList({"report.pdf"})) << incomingFiles().join(", ").toStdString();
        ASSERT_TRUE(app.terminate());
    }
}

} // namespace
} // namespace lc
