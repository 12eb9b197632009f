#include "UpdateFixture.h"

#include "LayoutCheck.h"

#include "app/core/BoardRequests.h"
#include "app/core/Localization.h"
#include "app/update/DownloadSheet.h"
#include "app/update/InstallerFile.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace lc;
using lc::test::LocalHttpService;

namespace {

class DownloadSheetTest : public test::UpdateFixture {
protected:
    void SetUp() override
    {
        UpdateFixture::SetUp();
        downloads = InstallerFile::downloadsFolder();
        ASSERT_FALSE(downloads.isEmpty());
        QDir(downloads).removeRecursively();
        HomeManger::shared().newVersionName = QStringLiteral("2.1.0");
    }

    void setLinks(const QString& worldwide, const QString& secondMarket)
    {
        HomeManger::shared().newWWVersionUrl = worldwide;
        HomeManger::shared().newCNVersionUrl = secondMarket;
    }

    QString link(const char* path) const { return service.address() + QLatin1String(path); }

    void TearDown() override
    {
        // A sheet of a failed case must not outlive the fixture it reports to.
        for (const QPointer<DownloadSheet>& sheet : sheets)
            delete sheet.data();
        // Their watchdogs ran on this clock.
        manualTime.reset();
        UpdateFixture::TearDown();
    }

    DownloadSheet* open()
    {
        auto* sheet = new DownloadSheet;
        sheets.append(sheet);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(sheet, &QDialog::finished, [this](int r) { result = r; });
        sheet->show();
        return sheet;
    }

    // Waits until the sheet has ended (saved and quit, or given up) and what follows has run.
    ConfirmType waitForEnd()
    {
        EXPECT_TRUE(test::waitUntil([this] { return result.has_value(); }, 60000));
        test::waitUntil([this] { return !events.isEmpty(); }, 5000);
        return static_cast<ConfirmType>(result.value_or(-1));
    }

    QStringList files() const { return QDir(downloads).entryList(QDir::Files | QDir::Hidden); }
    QString failedAlert() const
    {
        return QStringLiteral("alert 0 19 ") + Localization::localized(QStringLiteral("DownloadFailedDescription"));
    }
    std::vector<std::string> paths() const
    {
        std::vector<std::string> out;
        for (const LocalHttpService::Request& request : service.requests())
            out.push_back(request.path);
        return out;
    }

    QString downloads;
    std::optional<int> result;
    QList<QPointer<DownloadSheet>> sheets;
    std::optional<test::ManualClockScope> manualTime;
};

} // namespace

TEST_F(DownloadSheetTest, SavesTheInstallerRevealsItAndQuits)
{
    const std::string installer(200000, 'x');
    service.route("GET", "/files/", LocalHttpService::Answer{200, installer, "application/octet-stream"});
    setLinks(link("/files/lumacaster2_2.1.0_amd64.deb"), link("/files/cn.deb"));
    QPointer<DownloadSheet> sheet = open();
    const QString expected = QDir(downloads).filePath(QStringLiteral("Lumacaster2_2.1.0.deb"));

    EXPECT_EQ(waitForEnd(), ConfirmType::close);
    EXPECT_EQ(events, QStringList{"terminate"});
    EXPECT_EQ(revealer->revealed, QStringList{expected});
    QFile saved(expected);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll().toStdString(), installer);
    // Never made runnable.
    EXPECT_FALSE(saved.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
    EXPECT_EQ(files(), QStringList{"Lumacaster2_2.1.0.deb"});
    EXPECT_EQ(paths(), std::vector<std::string>{"/files/lumacaster2_2.1.0_amd64.deb"});
}

TEST_F(DownloadSheetTest, AnErrorStatusOrAnEmptyBodyIsAFailedAttemptAndNeverTheInstaller)
{
    struct Case {
        const char* name;
        LocalHttpService::Answer worldwide;
        LocalHttpService::Answer secondMarket;
    };
    const Case cases[] = {
        {"error pages", {404, "<html>not found</html>", "text/html"}, {500, "<html>oops</html>", "text/html"}},
        {"empty bodies", {200, "", "application/octet-stream"}, {204, "", "application/octet-stream"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        result.reset();
        // An older installer of the same name stays as it was.
        QDir().mkpath(downloads);
        QFile old(QDir(downloads).filePath(QStringLiteral("Lumacaster2_2.1.0.deb")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older");
        old.close();
        const size_t before = service.requests().size();
        service.route("GET", "/ww/", c.worldwide);
        service.route("GET", "/cn/", c.secondMarket);
        setLinks(link("/ww/a.deb"), link("/cn/a.deb"));
        open();

        EXPECT_EQ(waitForEnd(), ConfirmType::dismiss);
        EXPECT_EQ(events, QStringList{failedAlert()});
        EXPECT_TRUE(revealer->revealed.isEmpty());
        const std::vector<std::string> all = paths();
        const std::vector<std::string> tried(all.begin() + static_cast<long>(before), all.end());
        EXPECT_EQ(tried, (std::vector<std::string>{"/ww/a.deb", "/cn/a.deb", "/ww/a.deb", "/cn/a.deb", "/ww/a.deb",
                                                   "/cn/a.deb"}));
        EXPECT_EQ(files(), QStringList{"Lumacaster2_2.1.0.deb"});
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), "older");
        old.close();
        EXPECT_EQ(HomeManger::shared().newWWVersionRetryTime, 3);
        EXPECT_EQ(HomeManger::shared().newCNVersionRetryTime, 3);
    }
}

TEST_F(DownloadSheetTest, EmptyAndUnusableLinksAreSkippedWithoutARequest)
{
    const QString unreachable = QStringLiteral("http://127.0.0.1:%1/a.deb").arg(LocalHttpService::unusedPort());
    struct Case {
        const char* name;
        QString worldwide;
        QString secondMarket;
    };
    const Case cases[] = {
        {"both empty", QString(), QString()},
        {"a local file and another scheme", QStringLiteral("file:///etc/passwd"), QStringLiteral("ftp://127.0.0.1/a.deb")},
        {"only the worldwide link, unreachable", unreachable, QString()},
        {"no host", QStringLiteral("http:///a.deb"), QStringLiteral("not a link")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        result.reset();
        setLinks(c.worldwide, c.secondMarket);
        open();
        EXPECT_EQ(waitForEnd(), ConfirmType::dismiss);
        EXPECT_EQ(events, QStringList{failedAlert()});
        EXPECT_EQ(HomeManger::shared().newWWVersionRetryTime, 3);
        EXPECT_EQ(HomeManger::shared().newCNVersionRetryTime, 3);
    }
    EXPECT_EQ(service.requests().size(), 0u);
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(DownloadSheetTest, NamesFromTheServiceStayInsideTheDownloadsFolder)
{
    service.route("GET", "/", LocalHttpService::Answer{200, "installer", "application/octet-stream"});
    struct Case {
        const char* versionName;
        const char* path;
        const char* file;
    };
    const Case cases[] = {
        {"../../../tmp/evil", "/files/a.deb", "Lumacaster2_______tmp_evil.deb"},
        {"2.1.0", "/files/..%2F..%2Fx.sh", "Lumacaster2_2.1.0.sh"},
        {"/etc/passwd", "/files/a", "Lumacaster2__etc_passwd"},
        {"2.1.0", "/files/lumacaster2-2.1.0.tar.gz", "Lumacaster2_2.1.0.tar.gz"},
        {"..", "/files/a.AppImage", "Lumacaster2__.AppImage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.versionName);
        QDir(downloads).removeRecursively();
        events.clear();
        result.reset();
        revealer->revealed.clear();
        HomeManger::shared().newVersionName = QString::fromLatin1(c.versionName);
        setLinks(link(c.path), QString());
        open();
        EXPECT_EQ(waitForEnd(), ConfirmType::close);
        EXPECT_EQ(files(), QStringList{c.file});
        ASSERT_EQ(revealer->revealed.size(), 1);
        EXPECT_EQ(QFileInfo(revealer->revealed.front()).absolutePath(), QDir(downloads).absolutePath());
    }
}

TEST_F(DownloadSheetTest, AnAttemptWithoutProgressForAWatchdogPeriodIsDropped)
{
    ManualClock& clock = manualTime.emplace().clock;
    // The watchdog is the only time limit: the network layer's own transfer time-out (made short here)
    // does not end the attempt before it.
    setBoardTransferTimeout(std::chrono::milliseconds(50));
    auto restore = qScopeGuard([] { setBoardTransferTimeout(std::chrono::milliseconds(0)); });
    service.route("GET", "/ww/", [this](const LocalHttpService::Request&) {
        gate.wait();
        return LocalHttpService::Answer{200, "late", "application/octet-stream"};
    });
    service.route("GET", "/cn/", LocalHttpService::Answer{200, "installer", "application/octet-stream"});
    setLinks(link("/ww/a.deb"), link("/cn/a.deb"));
    DownloadSheet* sheet = open();
    ASSERT_TRUE(test::waitUntil([this] { return gate.waiting() == 1; }));

    test::pump(300);
    clock.advance(DownloadSheet::kWatchdogInterval - Duration(1));
    test::pump(0);
    EXPECT_FALSE(result.has_value());
    EXPECT_NE(sheet->request(), nullptr);
    EXPECT_EQ(HomeManger::shared().newWWVersionRetryTime, 0);

    clock.advance(Duration(1));
    EXPECT_EQ(waitForEnd(), ConfirmType::close);
    EXPECT_EQ(events, QStringList{"terminate"});
    EXPECT_EQ(HomeManger::shared().newWWVersionRetryTime, 1);
    EXPECT_EQ(files(), QStringList{"Lumacaster2_2.1.0.deb"});
}

TEST_F(DownloadSheetTest, ProgressKeepsTheWatchdogFromDroppingTheAttempt)
{
    ManualClock& clock = manualTime.emplace().clock;
    // A server that sends a tenth of the file and then nothing more.
    QTcpServer stalling;
    ASSERT_TRUE(stalling.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&stalling, &QTcpServer::newConnection, [&stalling, &connections] {
        while (QTcpSocket* socket = stalling.nextPendingConnection()) {
            ++connections;
            auto request = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, request] {
                // Answers once the whole request has arrived.
                request->append(socket->readAll());
                if (!request->contains("\r\n\r\n") || request->contains("answered"))
                    return;
                request->append("answered");
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 100\r\n\r\n");
                socket->write(QByteArray(10, 'x'));
            });
        }
    });
    setLinks(QStringLiteral("http://127.0.0.1:%1/a.deb").arg(stalling.serverPort()), QString());
    QPointer<DownloadSheet> sheet = open();
    ASSERT_TRUE(test::waitUntil([&sheet] { return sheet->isDownloadProgress(); }));
    EXPECT_EQ(sheet->progressIndicator()->value(), sheet->progressIndicator()->maximum() / 10);
    QNetworkReply* first = sheet->request();

    // The first tick after progress only clears the mark; the second drops the attempt and tries again.
    clock.advance(DownloadSheet::kWatchdogInterval);
    test::pump(0);
    EXPECT_EQ(sheet->request(), first);
    EXPECT_EQ(connections, 1);
    clock.advance(DownloadSheet::kWatchdogInterval);
    ASSERT_TRUE(test::waitUntil([&sheet] {
        HomeManger& home = HomeManger::shared();
        return home.newWWVersionRetryTime == 1 && home.newCNVersionRetryTime == 1 && sheet->request();
    }));
    // The bar keeps its last value between attempts.
    EXPECT_EQ(sheet->progressIndicator()->value(), sheet->progressIndicator()->maximum() / 10);
    EXPECT_FALSE(result.has_value());
}

// The download sheet on a small screen while an attempt runs: its text whole, the bar inside; it has no
// button, so neither Return nor Escape ends the download.
TEST_F(DownloadSheetTest, LayoutOfTheSheetWhileItDownloads)
{
    service.route("GET", "/ww/", [this](const LocalHttpService::Request&) {
        gate.wait();
        return LocalHttpService::Answer{200, "installer", "application/octet-stream"};
    });
    setLinks(link("/ww/a.deb"), link("/cn/a.deb"));
    QPointer<DownloadSheet> sheet = open();
    ASSERT_TRUE(test::waitUntil([this] { return gate.waiting() == 1; }));
    test::pump(20);
    EXPECT_TRUE(test::goodLayout(sheet, QStringLiteral("update-download")));
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return})
        QTest::keyClick(sheet, key);
    test::pump(20);
    ASSERT_FALSE(sheet.isNull());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(result.has_value());
    gate.open();
    EXPECT_EQ(waitForEnd(), ConfirmType::close);
}
