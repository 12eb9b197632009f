// The shipped executable against a board that means harm, at 127.0.0.2, while a service of this computer
// listens on 127.0.0.1 and notes every request. The board speaks before it has admitted this computer,
// sends names of a quarter of a megabyte in every place a name is shown (the board's own, a cast request,
// a request for main control, the moderator's client rows, its shared files), shares files whose names
// lie, a file that never ends, files on this computer's service and a redirect to it, and a cast request
// whose preview lies there. Through all of it the main thread goes on ("hi" keeps going out), nothing
// reaches the service, the disk gets only what the board said it would, and every name is shown and
// saved as what it is. Twice, with the same profile.

#include "FakeBoard.h"
#include "PairedApplication.h"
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

const QPoint kDownloadItem{366, 40};
const QPoint kCrownItem{403, 38};
const QString kBoardAddress = QStringLiteral("127.0.0.2");

// A quarter of a megabyte, with a right-to-left override near its start: two of them fill a line close
// to the channel's 512 KiB limit.
QString huge(char letter)
{
    return QString(3, QLatin1Char(letter)) + QChar(0x202e) + QString(240 * 1024, QLatin1Char(letter));
}

class HostileBoardX11 : public testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X server of scripts/test";
        ASSERT_TRUE(desktop.start()) << "needs Xvfb and openbox";
        board.script().askPassword = false;
        ASSERT_TRUE(board.listen());
        ASSERT_TRUE(files.start(kBoardAddress));
        ASSERT_TRUE(service.start(QStringLiteral("127.0.0.1")));
        service.serve("/preview.png", SharedFileServer::File::bytes("this computer's"));
        service.serve("/secret", SharedFileServer::File::bytes("this computer's"));
        files.serve("/rlo", SharedFileServer::File::bytes("rlo"));
        files.serve("/hidden", SharedFileServer::File::bytes("hidden"));
        files.serve("/newline", SharedFileServer::File::bytes("newline"));
        files.serve("/long", SharedFileServer::File::bytes("long"));
        files.serve("/e%20report.xlsx", SharedFileServer::File::bytes("escaped"));
        files.serve("/endless", SharedFileServer::File::neverEnding());
        files.serve("/moved", SharedFileServer::File::redirect(service.url("/secret")));
        QDir().mkpath(home.filePath("config_home"));
        QFile dirs(home.filePath("config_home/user-dirs.dirs"));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n");
        dirs.close();
        QDir().mkpath(incoming());
    }

    QString incoming() const { return home.filePath("Incoming"); }
    QStringList incomingFiles() const { return QDir(incoming()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    QByteArray settings() const { return PairedApplication::settings(board, {{"isMCTutorial", true}}); }

    // The program's keepalive goes on: `count` more "hi" reach the board (one every four seconds).
    bool hiGoesOn(int count = 2)
    {
        const int start = board.count(QStringLiteral("hi"));
        return test::waitUntil([&] { return board.count(QStringLiteral("hi")) >= start + count; }, 30000);
    }
    int denials(const QString& type) const
    {
        int count = 0;
        for (const QJsonObject& message : board.messages(type))
            count += message.value("action").toString() == QLatin1String("deny");
        return count;
    }
    // The longest line the program wrote to its console that holds `text`.
    static qsizetype longestLine(RealApplication& app, const char* text)
    {
        qsizetype longest = 0;
        for (const QByteArray& line : app.output().split('\n'))
            if (line.contains(text))
                longest = std::max(longest, line.size());
        return longest;
    }
    QJsonObject shared(const QString& url, const QString& name, const QString& size = QStringLiteral("1 KB")) const
    {
        return {{"url", url}, {"thumbnail", service.url("/preview.png")}, {"fileName", name}, {"fileSize", size},
                {"clientName", "Room 12"}, {"fileType", "word"}};
    }

    QTemporaryDir home;
    test::PrivateDesktop desktop;
    FakeBoard board{QHostAddress(kBoardAddress)};
    SharedFileServer files;
    SharedFileServer service;
};

TEST_F(HostileBoardX11, NamesOfAQuarterMegabyteAndRequestsBeforeAdmissionNeitherHangNorAct)
{
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        board.script().answerClientInfo = false;
        PairedApplication app(home.path(), board, RealApplication::Launch().withSettings(settings()).onDisplay(desktop.display()));
        ASSERT_TRUE(app.waitForOutput("main window shown with DiscoveryViewController")) << app.output().toStdString();
        const QString window = app.mainWindowInCorner();
        ASSERT_FALSE(window.isEmpty()) << app.output().toStdString();
        const int clientInfos = static_cast<int>(board.messages("clientInfo").size());
        ASSERT_TRUE(app.enterPairingCode(window)) << app.output().toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return static_cast<int>(board.messages("clientInfo").size()) > clientInfos; }, 30000));
        const QString uid = board.messages("clientInfo").back().value("uid").toString();

        // Before "hostInfo": requests, keys and signalling are noted and dropped.
        board.sendJson({{"type", "castRequest"}, {"cmd", "request"}, {"name", "Early"}, {"ip", "10.0.0.7"}, {"url", ""}, {"category", "screen"}});
        board.sendJson({{"type", "hostController"}, {"cmd", "transfer"}, {"action", "request"}, {"name", "Early"}, {"ip", "10.0.0.7"}});
        board.sendJson({{"type", "annotation"}, {"exist", true}});
        board.sendJson({{"type", "hostController"}, {"cmd", "connection"}, {"action", "disconnect"}});
        board.sendJson({{"type", "endOfEarly"}});
        ASSERT_TRUE(app.waitForOutput("\"endOfEarly\" ignored: the board has not admitted this computer yet")) << app.output().toStdString();
        EXPECT_TRUE(app.output().contains("\"castRequest\" ignored: the board has not admitted this computer yet"));
        EXPECT_FALSE(app.output().contains("AlertSheet string"));
        EXPECT_TRUE(board.messages("connection").empty()) << "no goodbye: the early removal did not count";

        // The board's own name, a quarter of a megabyte long.
        board.sendJson({{"type", "hostInfo"}, {"ifpName", huge('b')}, {"clientIP", "127.0.0.1"}});
        ASSERT_TRUE(test::waitUntil([&] { return app.output().count("home page shown") == 1; }, 30000)) << app.output().toStdString();
        EXPECT_TRUE(hiGoesOn());

        // A cast request and a request for main control, each name and address a quarter of a megabyte:
        // the sheet shows them cut, at once.
        const QList<QJsonObject> requests = {
            {{"type", "castRequest"}, {"cmd", "request"}, {"name", huge('c')}, {"ip", huge('i')}, {"url", ""}, {"category", "screen"}},
            {{"type", "hostController"}, {"cmd", "transfer"}, {"action", "request"}, {"name", huge('h')}, {"ip", huge('i')}},
        };
        for (int index = 0; index < requests.size(); ++index) {
            board.sendJson(requests[index]);
            ASSERT_TRUE(test::waitUntil([&] { return app.output().count("AlertSheet string") == index + 1; }, 30000))
                << app.output().right(2000).toStdString();
            EXPECT_TRUE(hiGoesOn());
            EXPECT_LT(longestLine(app, "AlertSheet string"), 1024);
            app.screenshotOfScreen(QStringLiteral("hostile-board-request-%1-%2.png").arg(index).arg(run));
            // Escape declines, and the board hears it.
            const QString type = requests[index].value("type").toString();
            ASSERT_TRUE(app.keyToFocus(QStringLiteral("Escape")));
            ASSERT_TRUE(test::waitUntil([&] { return denials(type) == run; }, 10000)) << type.toStdString();
        }

        // Main control with client rows of a quarter of a megabyte each.
        const auto client = [](const QString& name, const QString& rowUid) {
            return QJsonObject{{"name", name}, {"ip", huge('i').left(100 * 1024)}, {"uid", rowUid}, {"status", 0},
                               {"annotation", false}, {"touch", false}, {"visible", true}};
        };
        board.sendJson({{"type", "hostController"}, {"cmd", "transfer"}, {"action", "approve"},
                        {"data", QJsonObject{{"list", QJsonArray{client(huge('r'), QStringLiteral("u-r")), client(QStringLiteral("This computer"), uid)}}}},
                        {"mode", "split"}, {"supportMode", "floating"}, {"mirrorConfirm", false}, {"connectionWindow", false},
                        {"isForeground", true}, {"splitMode", "smart"}, {"splitCount", 4}});
        ASSERT_TRUE(hiGoesOn(1));
        ASSERT_TRUE(app.click(window, kCrownItem));
        ASSERT_TRUE(app.waitForOutput("moderator window shown with 2 clients")) << app.output().right(2000).toStdString();
        EXPECT_TRUE(hiGoesOn());
        app.screenshot(QStringLiteral("Lumacaster 2"), QStringLiteral("hostile-board-client-rows-%1.png").arg(run),
                       [](const QImage&) { return true; });
        ASSERT_TRUE(app.terminate());
        board.closeClient();
        ASSERT_TRUE(board.waitForNoClient(20000));
    }
}

TEST_F(HostileBoardX11, SharedFilesThatLieFillOrReachThisComputerAreRefusedTwice)
{
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        PairedApplication app(home.path(), board, RealApplication::Launch().withSettings(settings()).onDisplay(desktop.display()));
        const QString window = app.pairedMainWindow();
        ASSERT_FALSE(window.isEmpty()) << app.output().toStdString();

        // A cast request whose preview lies on this computer's service: never fetched.
        board.sendJson({{"type", "castRequest"}, {"cmd", "request"}, {"name", "Room 7"}, {"ip", "127.0.0.1"},
                        {"url", service.url("/preview.png")}, {"category", "screen"}});
        ASSERT_TRUE(test::waitUntil([&] { return app.output().count("AlertSheet string") == 1; }, 30000));
        EXPECT_TRUE(hiGoesOn(1));
        ASSERT_TRUE(app.keyToFocus(QStringLiteral("Escape")));
        ASSERT_TRUE(test::waitUntil([&] { return denials(QStringLiteral("castRequest")) == run; }, 10000));

        const QJsonArray list{
            shared(files.url("/rlo"), QStringLiteral("\u202egpj.exe")),
            shared(files.url("/hidden"), QStringLiteral(".bashrc")),
            shared(files.url("/newline"), QStringLiteral("a\nb.txt")),
            shared(files.url("/long"), huge('n') + QStringLiteral(".pdf")),
            shared(files.url("/e%20report.xlsx"), QStringLiteral("e report.xlsx")),
            shared(files.url("/endless"), QStringLiteral("endless.bin"), QStringLiteral("1 MB")),
            shared(service.url("/secret"), QStringLiteral("local.txt")),
            shared(files.url("/moved"), QStringLiteral("moved.txt")),
        };
        board.sendJson({{"type", "shareMedia"}, {"cmd", "enable"}, {"data", QJsonObject{{"list", list}}}});
        ASSERT_TRUE(app.click(window, kDownloadItem));
        ASSERT_TRUE(app.waitForOutput("[ShareMediaViewController] shared files shown: 8 files")) << app.output().right(2000).toStdString();
        EXPECT_TRUE(hiGoesOn(1));
        for (int row = 0; row < list.size(); ++row) {
            ASSERT_TRUE(app.key(window, QStringLiteral("space")));
            if (row + 1 < list.size()) {
                ASSERT_TRUE(app.key(window, QStringLiteral("Down")));
            }
        }
        ASSERT_TRUE(app.key(window, QStringLiteral("Tab")));
        ASSERT_TRUE(app.key(window, QStringLiteral("space")));
        ASSERT_TRUE(app.waitForOutput("[DownloadManager] the batch ended:")) << app.output().right(3000).toStdString();
        EXPECT_TRUE(hiGoesOn(1));
        app.screenshot(QStringLiteral("Lumacaster 2"), QStringLiteral("hostile-board-shared-files-%1.png").arg(run),
                       [](const QImage&) { return true; });
        ASSERT_TRUE(app.terminate());
        board.closeClient();
        ASSERT_TRUE(board.waitForNoClient(20000));
    }
    const QString replaced(QChar::ReplacementCharacter);
    const QStringList saved = incomingFiles();
    for (const QString& name : {replaced + QStringLiteral("gpj.exe"), QStringLiteral("bashrc"), QStringLiteral("a") + replaced + QStringLiteral("b.txt"),
                                QStringLiteral("e report.xlsx"), replaced + QStringLiteral("gpj (1).exe"), QStringLiteral("e report (1).xlsx")})
        EXPECT_TRUE(saved.contains(name)) << name.toStdString() << " in " << saved.join(", ").toStdString();
    const auto longOnes = saved.filter(QStringLiteral("nnn"));
    ASSERT_EQ(longOnes.size(), 2) << saved.join(", ").toStdString();
    for (const QString& name : longOnes) {
        EXPECT_TRUE(name.endsWith(QStringLiteral(".pdf"))) << name.toStdString();
        EXPECT_LE(name.toUtf8().size(), 255);
    }
    EXPECT_EQ(saved.size(), 10) << "nothing else: " << saved.join(", ").toStdString();
    for (const QString& name : saved)
        EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << name.toStdString();
    EXPECT_TRUE(service.targets().isEmpty()) << service.targets().join(", ").toStdString();
    EXPECT_LT(files.bytesSent(), 64 * 1024 * 1024) << "the endless file stopped near its advertised size";
}

} // namespace
} // namespace lc
