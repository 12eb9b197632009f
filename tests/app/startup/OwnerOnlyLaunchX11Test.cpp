// The real executable under umask 0000: a profile left open by an older run (folders 0755, files
// 0644) is made private at the next start with one log line, a fresh profile is private from the
// start, and neither the output nor the logs nor --help ever show a secret setting's value.

#include "FileModes.h"
#include "RealApplication.h"
#include "TestUtil.h"

#include "app/core/SettingsKeys.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QByteArray kSecret = "Xq3!OlderRunKey9";
const QByteArray kNarrowedLine = "[AppFolders] made private to this user";

QString configFolder(const QTemporaryDir& home) { return home.path() + "/config_home/Lumacaster2"; }
QString stateFolder(const QTemporaryDir& home) { return home.path() + "/state_home/Lumacaster2"; }
QString dataFolder(const QTemporaryDir& home) { return home.path() + "/data_home/Lumacaster2"; }

// The most permissive umask there is: nothing may depend on it.
class Application : public lc::test::RealApplication {
public:
    Application(const QTemporaryDir& home, const QStringList& arguments)
        : RealApplication(home.path(), Launch().withArguments(arguments).withUmask(0))
    {
    }
};

void writeWide(const QString& path, const QByteArray& contents, mode_t mode)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

void widenFolder(const QString& path)
{
    QDir().mkpath(path);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
}

// What an older run left: everything readable by others, the secret in the settings.
void writeOlderProfile(const QTemporaryDir& home)
{
    // The documents stay unanswered, so the run shows the EULA and sends nothing on the network.
    QJsonObject settings{{lc::settings::kIsDiscoveryTutorial, true}, {lc::settings::kDeviceName, "Studio"}};
    for (const char* key : lc::settings::kSecretKeys)
        settings.insert(key, QString::fromLatin1(kSecret));
    writeWide(configFolder(home) + "/Lumacaster2.json", QJsonDocument(settings).toJson(), 0644);
    writeWide(configFolder(home) + "/group.com.Vexa.Quillpath.json", R"({"clientIp": "10.201.0.9"})", 0644);
    writeWide(configFolder(home) + "/Lumacaster2.json.corrupt", "{\"mediaURLKey\": \"" + kSecret, 0666);
    writeWide(stateFolder(home) + "/Lumacaster2_2020-01-01.log", "[SocketManager] an old line\n", 0644);
    writeWide(dataFolder(home) + "/still.png", "png", 0644);
    for (const QString& folder : {home.path() + "/config_home", home.path() + "/state_home", configFolder(home),
                                  stateFolder(home), dataFolder(home)})
        widenFolder(folder);
}

// Every entry below the application's folders, with what is wrong with it; empty when all is private.
QStringList openEntries(const QTemporaryDir& home)
{
    QStringList open;
    for (const QString& folder : {configFolder(home), stateFolder(home), dataFolder(home),
                                  home.path() + "/cache_home/Lumacaster2", home.path() + "/runtime/Lumacaster2"})
        for (const auto& [path, entry] : lc::test::treeModes(folder))
            if (entry.link || entry.mode != (entry.folder ? 0700 : 0600))
                open << path.mid(home.path().size()) + " " + lc::test::octal(entry.mode);
    return open;
}

QByteArray logFiles(const QTemporaryDir& home)
{
    QByteArray text;
    QDirIterator it(stateFolder(home), {"*.log"}, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            text += file.readAll();
    }
    return text;
}

class OwnerOnlyLaunchX11 : public testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X server of scripts/test";
        ASSERT_TRUE(QFile::exists(Application::executable()));
    }
    QTemporaryDir home;
};

} // namespace

TEST_F(OwnerOnlyLaunchX11, AnOlderProfileIsMadePrivateAtTheNextStartWithOneLogLine)
{
    writeOlderProfile(home);
    ASSERT_FALSE(openEntries(home).isEmpty());

    Application app(home, {});
    ASSERT_TRUE(app.waitForOutput("main window shown with TermsViewController")) << app.output().toStdString();
    EXPECT_EQ(openEntries(home), QStringList()) << app.output().toStdString();
    EXPECT_EQ(lc::test::octal(lc::test::modeOf(home.path() + "/config_home")), "0755"); // the user's, not ours
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();

    EXPECT_EQ(app.output().count(kNarrowedLine), 1) << app.output().toStdString();
    EXPECT_TRUE(app.output().contains("3 folders and 5 files")) << app.output().toStdString();
    const QByteArray logs = logFiles(home);
    EXPECT_EQ(logs.count(kNarrowedLine), 1);
    EXPECT_FALSE(app.output().contains(kSecret));
    EXPECT_FALSE(logs.contains(kSecret));
    EXPECT_EQ(openEntries(home), QStringList());
    // Kept as they were, only narrowed.
    QFile corrupt(configFolder(home) + "/Lumacaster2.json.corrupt");
    ASSERT_TRUE(corrupt.open(QIODevice::ReadOnly));
    EXPECT_TRUE(corrupt.readAll().endsWith(kSecret));
}

TEST_F(OwnerOnlyLaunchX11, AFreshProfileIsPrivateFromTheStart)
{
    Application app(home, {});
    ASSERT_TRUE(app.waitForOutput("main window shown with TermsViewController")) << app.output().toStdString();
    ASSERT_TRUE(app.terminate()) << app.output().toStdString();
    EXPECT_FALSE(app.output().contains(kNarrowedLine));
    EXPECT_EQ(QDir(stateFolder(home)).entryList({"*.log"}, QDir::Files).size(), 1);
    EXPECT_EQ(lc::test::octal(lc::test::modeOf(home.path() + "/state_home")), "0700");
    EXPECT_EQ(openEntries(home), QStringList());
}

TEST(OwnerOnlyCommandLine, HelpNamesTheFoldersButNoSettingsValue)
{
    QTemporaryDir home;
    writeOlderProfile(home);
    struct Row {
        QString option;
        QByteArray expected;
    };
    const Row rows[] = {{"--help", "settings  " + configFolder(home).toUtf8()},
                        {"--help", "logs      " + stateFolder(home).toUtf8()},
                        {"-h", "Usage: lumacaster2"},
                        {"--version", "lumacaster2 " LC_APP_VERSION}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.option.toStdString());
        Application app(home, {row.option});
        ASSERT_TRUE(app.waitForExit()) << app.output().toStdString();
        EXPECT_TRUE(app.output().contains(row.expected)) << app.output().toStdString();
        EXPECT_FALSE(app.output().contains(kSecret));
    }
    // Asking for help starts nothing: no log folder, and the older profile is left for the next start.
    EXPECT_EQ(QDir(stateFolder(home)).entryList({"*.log"}, QDir::Files), QStringList{"Lumacaster2_2020-01-01.log"});
    EXPECT_EQ(lc::test::octal(lc::test::modeOf(configFolder(home) + "/Lumacaster2.json")), "0644");
}
