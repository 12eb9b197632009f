// A whole run in this process under a permissive umask, with a fresh profile: the application starts
// as the shipped program does (its delegate, default services and wiring), the secret settings are
// set, the discovery page installs the virtual audio devices on a private PipeWire, a session with the
// fake board on loopback brings a protected screenshot address, the picture is saved and logs are
// written. Afterwards every folder in the XDG folders and the session's runtime folder is 0700, every
// file 0600 but the installed audio host (0700), the screenshot has no execute bits, and no log line
// carries a secret.

#include "ChannelWaits.h"
#include "FakeBoard.h"
#include "FileModes.h"
#include "PrivatePipeWire.h"
#include "TestUtil.h"

#include "app/core/Audio.h"
#include "app/discovery/AudioDriverInstaller.h"

#include "app/channel/MediaURLProtection.h"
#include "app/channel/NsdManager.h"
#include "app/channel/SocketManager.h"
#include "app/core/BoardValues.h"
#include "app/core/HomeManger.h"
#include "app/core/PairCode.h"
#include "app/core/SettingsKeys.h"
#include "app/discovery/DiscoveryViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/ApplicationWiring.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/network/ScriptedBonjourBrowser.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <csignal>

namespace lc {
namespace {

using namespace std::chrono_literals;

const QString kBoardIP = QStringLiteral("127.0.0.1");

// One value per secret setting, each a valid media URL key (16 printable characters) and unlike
// anything else the run writes.
QString secretValue(size_t index)
{
    return QStringLiteral("Qz%1!sEcReT#v9Lk").arg(index, 2, 10, QLatin1Char('0'));
}

QByteArray picture()
{
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    QByteArray png;
    QBuffer buffer(&png);
    image.save(&buffer, "PNG");
    return png;
}

// Serves one picture to every GET on loopback, as the board's web server does.
class PictureServer {
public:
    PictureServer()
    {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, png = png_] {
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: "
                              + QByteArray::number(png.size()) + "\r\nConnection: close\r\n\r\n" + png);
                socket->disconnectFromHost();
            });
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/screenshot/a.png").arg(server_.serverPort()); }

private:
    QTcpServer server_;
    QByteArray png_ = picture();
};

// The profile's XDG folders point into a fresh temporary home for the lifetime of the object.
class FreshHome {
public:
    FreshHome()
    {
        for (const char* variable : kVariables)
            saved_.emplace_back(variable, qgetenv(variable));
        qputenv("HOME", root.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (root.path() + "/config").toUtf8());
        qputenv("XDG_STATE_HOME", (root.path() + "/state").toUtf8());
        qputenv("XDG_DATA_HOME", (root.path() + "/data").toUtf8());
        qputenv("XDG_CACHE_HOME", (root.path() + "/cache").toUtf8());
        // The session's runtime folder exists, as logind makes it.
        QDir().mkpath(root.path() + "/runtime");
        QFile::setPermissions(root.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", (root.path() + "/runtime").toUtf8());
    }
    // The sound server and session bus of `pipewire`, while the runtime folder stays this home's.
    void use(const test::PrivatePipeWire& pipewire)
    {
        for (const auto& [variable, value] : pipewire.clientEnvironment())
            if (variable != "XDG_RUNTIME_DIR")
                qputenv(variable.c_str(), QByteArray::fromStdString(value));
    }
    ~FreshHome()
    {
        for (const auto& [variable, value] : saved_)
            value.isNull() ? qunsetenv(variable) : qputenv(variable, value);
    }
    QTemporaryDir root;

private:
    static constexpr const char* kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME",
                                                 "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "PIPEWIRE_RUNTIME_DIR",
                                                 "PULSE_SERVER", "DBUS_SESSION_BUS_ADDRESS"};
    std::vector<std::pair<const char*, QByteArray>> saved_;
};

class OwnerOnlyProfile : public testing::TestWithParam<mode_t> {
protected:
    void SetUp() override
    {
        savedInstaller = AudioDriverInstaller::environment();
        LC_START_PRIVATE_PIPEWIRE(pipewire);
        home.use(pipewire);
        // The host and modules of this build, as the application finds them beside itself.
        AudioDriverInstaller::environment().carriedFiles = [] {
            return AudioDriverFiles::carried(QStringLiteral(LC_BINARY_DIR "/src/app"));
        };
        UserDefaults::resetShared();
        HomeManger::resetShared();
        resetBoardValues();
        wireApplication();
        SocketManager::shared().advance(ConnectionEvent::autoReconnectEnded);
        auto browser = std::make_unique<ScriptedBonjourBrowser>();
        NsdManager::shared().setBrowser(std::move(browser));
        auto& environment = DiscoveryViewController::environment();
        saved = environment;
        environment.controlPort = board.port();
        // The beacon goes to a port on loopback that nobody answers: boards come by pairing code here.
        environment.beacon = BoardList::BeaconSettings{QHostAddress(QHostAddress::LocalHost), 0, silentPort()};
    }

    void TearDown() override
    {
        // The audio host this test had the application start is ended, by its id.
        AudioDriverInstaller::waitForBackgroundInstallation();
        if (const auto host = AudioDriverInstaller::runningHostPid()) {
            ::kill(static_cast<pid_t>(*host), SIGTERM);
            EXPECT_TRUE(test::waitUntil([host] { return !QFile::exists(QStringLiteral("/proc/%1/exe").arg(*host)); }));
        }
        AudioDriverInstaller::environment() = savedInstaller;
        SocketManager::shared().disconnect();
        SocketManager::shared().advance(ConnectionEvent::attemptSettled);
        DiscoveryViewController::environment() = saved;
        NsdManager::resetShared();
        HomeManger::resetShared();
        UserDefaults::resetShared();
        Log::forgetSecrets();
        Log::setupConsoleOnly();
        Log::logger().set_level(spdlog::level::warn);
    }

    quint16 silentPort()
    {
        silent.bind(QHostAddress::LocalHost, 0);
        return silent.localPort();
    }

    // The board answers "clientInfo" itself so that its "hostInfo" can ask for protected media URLs.
    void answerClientInfoWithProtection()
    {
        board.script().answerClientInfo = false;
        board.script().onLine = [this](const QString& line) {
            if (QJsonDocument::fromJson(line.toUtf8()).object().value("type").toString() != "clientInfo")
                return;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this] {
                    board.sendJson({{"type", "hostInfo"}, {"ifpName", "Room 7"}, {"clientIP", kBoardIP},
                                    {"uid", "board-7"}, {"compatCode", 1}});
                },
                Qt::QueuedConnection);
        };
    }

    FreshHome home;
    test::UmaskScope mask{GetParam()};
    test::PrivatePipeWire pipewire;
    test::ManualClockScope clock;
    test::FakeBoard board{QHostAddress(QHostAddress::LocalHost)};
    bool listening = board.listen();
    QUdpSocket silent;
    DiscoveryViewController::Environment saved;
    AudioDriverInstaller::Environment savedInstaller;
};

} // namespace

TEST_P(OwnerOnlyProfile, ASessionWithSecretsAndLogsLeavesOnlyPrivateFiles)
{
    ASSERT_TRUE(listening);
    answerClientInfoWithProtection();

    // Settings the user has given before: the documents answered, the tutorial seen, every secret set.
    UserDefaults& defaults = HomeManger::shared().storage();
    defaults.set(QString::fromLatin1(settings::kIsFirstCheckEulaVersion), HomeManger::EULADocumentVersion);
    defaults.set(QString::fromLatin1(settings::kIsFirstCheckTermsOfServiceVersion),
                 HomeManger::TermsOfServiceDocumentVersion);
    defaults.set(QString::fromLatin1(settings::kIsFirstCheckPrivacyPolicyVersion),
                 HomeManger::PrivacyPolicyDocumentVersion);
    defaults.set(QString::fromLatin1(settings::kIsDiscoveryTutorial), true);
    QStringList secrets;
    for (size_t index = 0; index < settings::kSecretKeys.size(); ++index) {
        secrets << secretValue(index);
        defaults.set(QString::fromLatin1(settings::kSecretKeys[index]), secrets.last());
    }

    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    auto* discovery = qobject_cast<DiscoveryViewController*>(delegate.window()->centralWidget());
    ASSERT_NE(discovery, nullptr);
    // The page found the virtual audio devices missing and installed them.
    ASSERT_TRUE(test::waitUntil([] { return Audio::isVirtualAudioInstalled(); }, 30000));
    AudioDriverInstaller::waitForBackgroundInstallation();
    ASSERT_TRUE(AudioDriverInstaller::runningHostPid());

    // The user connects by the board's pairing code.
    discovery->discoveryView()->pairingCodeText()->setText(pairCodeFromIP(kBoardIP));
    QTest::mouseClick(discovery->discoveryView()->connectButton(), Qt::LeftButton);
    ASSERT_TRUE(board.waitForClient());
    ASSERT_TRUE(test::waitForOpenConnection());
    clock.clock.advance(4s); // the first "hi"; its "ack" starts the board's side of the handshake
    ASSERT_TRUE(test::waitUntil([] { return HomeManger::shared().connectHistoryArray().size() == 1; }));
    ASSERT_EQ(HomeManger::shared().compatCode, 1);

    // The board answers a screenshot request with an address sealed under the media URL key.
    PictureServer pictures;
    bool saved = false;
    Observations observations;
    observations.add(HomeManger::kScreenshotSavedNotification, [&](const Notification&) { saved = true; });
    HomeManger::shared().isSavingScreenshot = true;
    const QString sealed = encryptURL(pictures.url(), 1);
    ASSERT_NE(sealed, pictures.url());
    board.sendJson({{"type", "callback"}, {"callback", screenshotCallbackId.load()}, {"url", sealed}});
    ASSERT_TRUE(test::waitUntil([&] { return saved; }));
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QStringList shots = QDir(downloads).entryList({"IFP_*.png"}, QDir::Files);
    ASSERT_EQ(shots.size(), 1);

    delegate.applicationWillTerminate();
    Log::flush();

    // Everything in the XDG folders and the session's runtime folder is the user's alone; the one
    // program the application installed stays runnable by its owner.
    ASSERT_TRUE(QFileInfo::exists(AppFolders::config()));
    ASSERT_TRUE(QFileInfo::exists(AppFolders::state()));
    const QString host = QFileInfo(AudioDriverInstaller::installedHost()).canonicalFilePath();
    ASSERT_TRUE(host.startsWith(QFileInfo(AppFolders::data()).canonicalFilePath() + "/")) << host.toStdString();
    QStringList files;
    for (const char* folder : {"/config", "/state", "/data", "/cache", "/runtime"}) {
        const QString base = home.root.path() + folder;
        for (const auto& [path, entry] : test::treeModes(base)) {
            const bool program = QFileInfo(path).canonicalFilePath() == host;
            EXPECT_FALSE(entry.link) << path.toStdString();
            EXPECT_EQ(test::octal(entry.mode), entry.folder || program ? "0700" : "0600") << path.toStdString();
            if (!entry.folder)
                files << QDir(home.root.path()).relativeFilePath(path);
        }
    }
    for (const char* file : {"config/Lumacaster2/Lumacaster2.json", "config/Lumacaster2/group.com.Vexa.Quillpath.json",
                                "data/Lumacaster2/audio-driver/lumacaster2-audio-host",
                                "data/Lumacaster2/audio-driver/Lumacaster2Speakers.so",
                                "data/Lumacaster2/audio-driver/Lumacaster2Microphone.so",
                                "state/Lumacaster2/audio-host.log", "runtime/Lumacaster2/audio-host.pid"})
        EXPECT_TRUE(files.contains(QString::fromLatin1(file))) << file << " in " << files.join(' ').toStdString();
    EXPECT_EQ(files.filter(QRegularExpression("^state/Lumacaster2/Lumacaster2_.*\\.log$")).size(), 1)
        << files.join(' ').toStdString();

    // The Downloads folder was made for the user; the picture in it is readable as the umask allows.
    EXPECT_EQ(test::octal(test::modeOf(downloads)), "0700");
    EXPECT_EQ(test::octal(test::modeOf(downloads + "/" + shots.first())), "0644");

    // The secrets are in the settings file, and in no log file.
    QFile settingsFile(AppFolders::config() + "/Lumacaster2.json");
    ASSERT_TRUE(settingsFile.open(QIODevice::ReadOnly));
    const QByteArray stored = settingsFile.readAll();
    QDirIterator logs(AppFolders::state(), QDir::Files);
    QByteArray logText;
    while (logs.hasNext()) {
        QFile log(logs.next());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        logText += log.readAll();
    }
    EXPECT_TRUE(logText.contains("Screenshot url: " + pictures.url().toUtf8()));
    for (const QString& secret : secrets) {
        EXPECT_TRUE(stored.contains(secret.toUtf8()));
        EXPECT_FALSE(logText.contains(secret.toUtf8())) << secret.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Umask, OwnerOnlyProfile, testing::Values(mode_t{0022}, mode_t{0000}),
                         [](const testing::TestParamInfo<mode_t>& info) {
                             return "Umask" + test::octal(static_cast<int>(info.param)).toStdString();
                         });

} // namespace lc
