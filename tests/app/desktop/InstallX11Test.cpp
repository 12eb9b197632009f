// `cmake --install` into a prefix of the test's own, then the installed program as a desktop starts it:
// from its desktop entry, through a real launcher (gtk-launch) with startup notification, on a private
// X desktop with a window manager. The program finds its helpers beside its installed self, its windows
// carry the icon and the class the entry names, and starting it again from the entry while it runs brings
// its window to the front and ends the launch feedback.

#include "DesktopEntryFile.h"
#include "RealApplication.h"
#include "StartupMessages.h"
#include "TestUtil.h"
#include "TestXClient.h"

#include "app/byom/CameraExtensionLauncher.h"
#include "app/core/AudioDriverFiles.h"
#include "platform/foundation/ApplicationIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace lc;
using lc::test::StartupMessages;

namespace {

const QString kId = QString::fromLatin1(ApplicationIdentity::kId);
const QByteArray kDocumentsAnswered =
    R"({"isFirstCheckEulaVersion": "v.20250902", "isFirstCheckTermsOfServiceVersion": "v.20250902",
        "isFirstCheckPrivacyPolicyVersion": "v.20250902", "isPrivacyPolicyAgreed": false,
        "isDiscoveryTutorial": true})";

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// An X tool on the test's desktop ($DISPLAY), its output trimmed.
QString x(const QString& program, const QStringList& arguments)
{
    return test::runTool(program, arguments).trimmed();
}

// The window the window manager calls active.
QString activeWindow()
{
    const QRegularExpressionMatch id = QRegularExpression(QStringLiteral("window id # (0x[0-9a-f]+)"))
                                           .match(x(QStringLiteral("xprop"), {"-root", "_NET_ACTIVE_WINDOW"}));
    return id.hasMatch() ? QString::number(id.captured(1).toULong(nullptr, 16)) : QString();
}

// The icons a window carries (_NET_WM_ICON): each size with its pixels, as the window manager reads them.
std::map<int, QImage> windowIcons(const QString& window)
{
    const QString said = x(QStringLiteral("xprop"), {"-id", window, "-notype", "32c", "_NET_WM_ICON"});
    std::vector<quint32> values;
    for (const QString& number : said.mid(said.indexOf(QLatin1Char('=')) + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        values.push_back(number.trimmed().toUInt());
    std::map<int, QImage> icons;
    for (size_t at = 0; at + 2 <= values.size();) {
        const int width = static_cast<int>(values[at]);
        const int height = static_cast<int>(values[at + 1]);
        at += 2;
        if (width <= 0 || height <= 0 || at + static_cast<size_t>(width * height) > values.size())
            break;
        QImage image(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y)
            for (int i = 0; i < width; ++i)
                image.setPixel(i, y, values[at + static_cast<size_t>(y * width + i)]);
        at += static_cast<size_t>(width * height);
        icons.emplace(width, image);
    }
    return icons;
}

bool samePicture(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < left.height(); ++y)
        for (int i = 0; i < left.width(); ++i) {
            const QRgb p = left.pixel(i, y);
            const QRgb q = right.pixel(i, y);
            if (std::abs(qAlpha(p) - qAlpha(q)) > 1 || (qAlpha(p) > 0 && (std::abs(qRed(p) - qRed(q)) > 2 ||
                                                                          std::abs(qGreen(p) - qGreen(q)) > 2 ||
                                                                          std::abs(qBlue(p) - qBlue(q)) > 2)))
                return false;
        }
    return true;
}

class InstallX11 : public testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X server of scripts/test";
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("gtk-launch")).isEmpty())
            << "gtk-launch (Debian package libgtk-3-bin) starts the program from its desktop entry";
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral("cmake"), {"--install", LC_BINARY_DIR, "--prefix", prefix.path()});
        ASSERT_TRUE(install.waitForFinished(300000));
        ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
    }

    QString installed(const QString& path) const { return prefix.path() + QLatin1Char('/') + path; }

    // The environment of a session whose menu lists what the prefix installed, with a fresh profile.
    QProcessEnvironment session(const QString& display) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display);
        environment.insert("PATH", installed("bin") + ":" + environment.value("PATH"));
        environment.insert("XDG_DATA_DIRS", installed("share") + ":/usr/share");
        environment.insert("HOME", home.path());
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            environment.insert(variable, home.path() + "/" + QString::fromLatin1(variable).mid(4).toLower());
        const QString runtime = home.path() + "/runtime";
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert("XDG_RUNTIME_DIR", runtime);
        // No session bus, and none started on the launcher's behalf.
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime + "/bus");
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.remove("DESKTOP_STARTUP_ID");
        environment.remove("XDG_ACTIVATION_TOKEN");
        return environment;
    }

    // Starts the desktop entry as a menu does; what the program prints goes to `output`.
    bool launchFromMenu(const QProcessEnvironment& environment, const QString& output)
    {
        QProcess launcher;
        launcher.setProcessEnvironment(environment);
        launcher.setStandardOutputFile(output);
        launcher.setStandardErrorFile(output);
        launcher.start(QStringLiteral("gtk-launch"), {kId});
        return launcher.waitForFinished(30000) && launcher.exitCode() == 0;
    }

    QTemporaryDir prefix;
    QTemporaryDir home;
};

} // namespace

TEST_F(InstallX11, EverythingIsInstalledWhereTheProgramLooksForIt)
{
    for (const char* program : {"bin/lumacaster2", "bin/lumacaster2-audio-host", "lib/lumacaster2/lumacaster2-camera-extension"})
        EXPECT_TRUE(QFileInfo(installed(program)).isExecutable()) << program;
    for (const QString& file : {QStringLiteral("lib/lumacaster2/Lumacaster2Speakers.so"), QStringLiteral("lib/lumacaster2/Lumacaster2Microphone.so"),
                                "share/applications/" + kId + ".desktop", "share/metainfo/" + kId + ".metainfo.xml",
                                "share/icons/hicolor/scalable/apps/" + kId + ".svg"})
        EXPECT_TRUE(QFileInfo(installed(file)).isFile()) << file.toStdString();
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QImage icon(installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kId)));
        EXPECT_EQ(icon.size(), QSize(size, size)) << size;
        EXPECT_TRUE(icon.hasAlphaChannel()) << size;
    }

    // The installed program's own folder leads to the helpers it starts.
    const QString programFolder = installed("bin");
    const std::optional<AudioDriverFiles> audio = AudioDriverFiles::carried(programFolder);
    ASSERT_TRUE(audio.has_value());
    EXPECT_EQ(QFileInfo(audio->host).canonicalFilePath(), QFileInfo(installed("bin/lumacaster2-audio-host")).canonicalFilePath());
    EXPECT_EQ(QFileInfo(audio->speakers).canonicalFilePath(),
              QFileInfo(installed("lib/lumacaster2/Lumacaster2Speakers.so")).canonicalFilePath());
    EXPECT_EQ(QFileInfo(CameraExtensionLauncher::executablePath(programFolder)).canonicalFilePath(),
              QFileInfo(installed("lib/lumacaster2/lumacaster2-camera-extension")).canonicalFilePath());
}

TEST_F(InstallX11, TheMenuStartsTheInstalledProgramAndStartingItAgainBringsItsWindowToTheFront)
{
    test::PrivateDesktop desktop;
    if (!desktop.start())
        GTEST_SKIP() << "no Xvfb with openbox here";
    qputenv("DISPLAY", desktop.display().toLocal8Bit());
    StartupMessages feedback(desktop.display());
    ASSERT_TRUE(feedback.listening());
    const test::DesktopEntryFile entry(installed("share/applications/" + kId + ".desktop"));
    test::RealApplication::writeSettings(home.path(), kDocumentsAnswered);
    const QProcessEnvironment environment = session(desktop.display());

    const QString firstOutput = home.path() + "/first.txt";
    ASSERT_TRUE(launchFromMenu(environment, firstOutput));
    ASSERT_TRUE(test::waitUntil([&] { return readAll(firstOutput).contains("main window shown with DiscoveryViewController"); }, 60000))
        << readAll(firstOutput).toStdString();
    QString window;
    ASSERT_TRUE(test::waitUntil(
        [&] { return !(window = x("xdotool", {"search", "--onlyvisible", "--name", "^Lumacaster 2$"})).isEmpty(); }, 20000));
    ASSERT_FALSE(window.contains(QLatin1Char('\n'))) << window.toStdString();
    const qint64 pid = x("xdotool", {"getwindowpid", window}).toLongLong();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath(),
              QFileInfo(installed("bin/lumacaster2")).canonicalFilePath());

    // The launcher announced the launch, and the program's first window ended it.
    const QString firstLaunch = feedback.firstNewId();
    ASSERT_FALSE(firstLaunch.isEmpty());
    EXPECT_TRUE(feedback.waitForRemove(firstLaunch).has_value());

    // The window's class is the one the entry names, and it carries the installed icon.
    EXPECT_EQ(x("xprop", {"-id", window, "WM_CLASS"}),
              QStringLiteral("WM_CLASS(STRING) = \"lumacaster2\", \"%1\"").arg(entry.value("StartupWMClass")));
    const std::map<int, QImage> icons = windowIcons(window);
    for (int size : {16, 24, 32, 48, 64, 128}) {
        ASSERT_TRUE(icons.count(size)) << size;
        const QImage installedIcon(installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kId)));
        EXPECT_TRUE(samePicture(icons.at(size), installedIcon)) << size;
    }

    // Another program's window takes the front and the focus.
    test::TestXClient other({test::xclientWindow("other", "LcOther", QRect(0, 0, 1200, 900))});
    ASSERT_TRUE(other.waitReady());
    const QString otherWindow = QString::number(other.id("other"));
    ASSERT_TRUE(test::waitUntil([&] { return activeWindow() == otherWindow; }, 20000)) << activeWindow().toStdString();

    // From the menu again: the new process steps back, and the running window comes to the front with
    // the focus; the running program ends the launch feedback itself.
    const QString secondOutput = home.path() + "/second.txt";
    ASSERT_TRUE(launchFromMenu(environment, secondOutput));
    ASSERT_TRUE(test::waitUntil([&] { return readAll(secondOutput).contains("already running"); }, 30000))
        << readAll(secondOutput).toStdString();
    QString secondLaunch;
    for (const StartupMessages::Message& message : feedback.received()) {
        if (message.text.startsWith(QLatin1String("new:")))
            secondLaunch = StartupMessages::value(message.text, QStringLiteral("ID"));
    }
    ASSERT_NE(secondLaunch, firstLaunch);
    const std::optional<StartupMessages::Message> ended = feedback.waitForRemove(secondLaunch);
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(QString::number(ended->sender), window);
    // The window carries the launch it answers, which window managers with focus-stealing prevention
    // weigh (openbox here grants the focus either way).
    EXPECT_EQ(x("xprop", {"-id", window, "_NET_STARTUP_ID"}), QStringLiteral("_NET_STARTUP_ID(UTF8_STRING) = \"%1\"").arg(secondLaunch));
    ASSERT_TRUE(test::waitUntil([&] { return activeWindow() == window; }, 20000)) << activeWindow().toStdString();
    EXPECT_TRUE(readAll(firstOutput).contains("launched again with the desktop's launch token"));

    ::kill(static_cast<pid_t>(pid), SIGTERM);
    ASSERT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); }, 30000));
    EXPECT_TRUE(readAll(firstOutput).contains("[AppDelegate] terminating"));
}
