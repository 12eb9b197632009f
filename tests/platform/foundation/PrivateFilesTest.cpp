// Folders and files of the application are the user's alone whatever the umask; documents for the user
// follow the umask without execute bits; a tree left open by an older run is narrowed.

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/PrivateFiles.h"

#include "FileModes.h"
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace lc;
using lc::test::modeOf;
using lc::test::octal;

namespace {

struct UmaskCase {
    mode_t umask;
    int documentMode; // what a downloaded file gets
};

void PrintTo(const UmaskCase& row, std::ostream* out)
{
    *out << "umask " << octal(static_cast<int>(row.umask)).toStdString();
}

class PrivateFilesUnderUmask : public testing::TestWithParam<UmaskCase> {
protected:
    QTemporaryDir dir;
    test::UmaskScope mask{GetParam().umask};
};

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString writeWide(const QString& path, const QByteArray& contents, int mode)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();
    EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)), 0);
    return path;
}

} // namespace

TEST_P(PrivateFilesUnderUmask, MissingFoldersAreCreatedOwnerOnly)
{
    const QString deep = dir.path() + "/config/Lumacaster2/nested";
    QString error;
    ASSERT_TRUE(PrivateFiles::makeFolder(deep, &error)) << error.toStdString();
    for (const QString& folder : {dir.path() + "/config", dir.path() + "/config/Lumacaster2", deep})
        EXPECT_EQ(octal(modeOf(folder)), "0700") << folder.toStdString();
    // A folder that exists is the user's choice and stays as it is.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path() + "/config").constData(), 0755), 0);
    ASSERT_TRUE(PrivateFiles::makeFolder(deep + "/more"));
    EXPECT_EQ(octal(modeOf(dir.path() + "/config")), "0755");
    EXPECT_EQ(octal(modeOf(deep + "/more")), "0700");
}

TEST_P(PrivateFilesUnderUmask, AtomicWritesAreOwnerOnlyAndReplaceAWiderFile)
{
    const QString path = dir.path() + "/Lumacaster2.json";
    ASSERT_TRUE(PrivateFiles::writeAtomically(path, "{\"a\":1}", FileAccess::OwnerOnly));
    EXPECT_EQ(octal(modeOf(path)), "0600");
    EXPECT_EQ(readAll(path), "{\"a\":1}");

    writeWide(path, "{\"old\":true}", 0644);
    ASSERT_TRUE(PrivateFiles::writeAtomically(path, "{\"b\":2}", FileAccess::OwnerOnly));
    EXPECT_EQ(octal(modeOf(path)), "0600");
    EXPECT_EQ(readAll(path), "{\"b\":2}");
    // Nothing is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Lumacaster2.json"});
}

TEST_P(PrivateFilesUnderUmask, DocumentsFollowTheUmaskWithoutExecuteBits)
{
    const int expected = GetParam().documentMode;
    const QString atomic = dir.path() + "/still.png";
    ASSERT_TRUE(PrivateFiles::writeAtomically(atomic, "png", FileAccess::UserDocument));
    EXPECT_EQ(octal(modeOf(atomic)), octal(expected));

    QFile created(dir.path() + "/IFP_1.png");
    ASSERT_TRUE(PrivateFiles::createNew(created, FileAccess::UserDocument));
    created.close();
    EXPECT_EQ(octal(modeOf(created.fileName())), octal(expected));
    // A second file of that name is refused and the first one stays.
    QFile again(created.fileName());
    EXPECT_FALSE(PrivateFiles::createNew(again, FileAccess::UserDocument));

    QFile owner(dir.path() + "/owner.bin");
    ASSERT_TRUE(PrivateFiles::createNew(owner, FileAccess::OwnerOnly));
    owner.close();
    EXPECT_EQ(octal(modeOf(owner.fileName())), "0600");
}

TEST_P(PrivateFilesUnderUmask, EnsureFileCreatesOwnerOnlyAndLeavesAnExistingFile)
{
    const QString path = dir.path() + "/Lumacaster2_2025-01-01.log";
    ASSERT_TRUE(PrivateFiles::ensureFile(path, FileAccess::OwnerOnly));
    EXPECT_EQ(octal(modeOf(path)), "0600");
    writeWide(path, "kept", 0640);
    ASSERT_TRUE(PrivateFiles::ensureFile(path, FileAccess::OwnerOnly));
    EXPECT_EQ(readAll(path), "kept");
    EXPECT_EQ(octal(modeOf(path)), "0640");
}

INSTANTIATE_TEST_SUITE_P(Umask, PrivateFilesUnderUmask,
                         testing::Values(UmaskCase{0000, 0644}, UmaskCase{0022, 0644}, UmaskCase{0027, 0640},
                                         UmaskCase{0077, 0600}),
                         [](const testing::TestParamInfo<UmaskCase>& info) {
                             return "Umask" + octal(static_cast<int>(info.param.umask)).toStdString();
                         });

TEST(PrivateFiles, AFailedWriteKeepsTheOldFileAndLeavesNothingBehind)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Lumacaster2.json";
    ASSERT_TRUE(PrivateFiles::writeAtomically(path, "old", FileAccess::OwnerOnly));
    QString error;
    // A folder of the target's name cannot be replaced by a file.
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/taken"));
    QFile(dir.path() + "/taken/x").open(QIODevice::WriteOnly);
    EXPECT_FALSE(PrivateFiles::writeAtomically(dir.path() + "/taken", "new", FileAccess::OwnerOnly, &error));
    EXPECT_TRUE(error.contains("taken")) << error.toStdString();
    EXPECT_FALSE(PrivateFiles::writeAtomically(dir.path() + "/missing/file", "new", FileAccess::OwnerOnly));
    EXPECT_EQ(readAll(path), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Lumacaster2.json"});
}

TEST(PrivateFiles, ALinkedFileStaysALinkAndItsTargetIsReplaced)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/dotfiles"));
    const QString real = writeWide(dir.path() + "/dotfiles/Lumacaster2.json", "{}", 0644);
    const QString link = dir.path() + "/Lumacaster2.json";
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_TRUE(PrivateFiles::writeAtomically(link, "{\"a\":1}", FileAccess::OwnerOnly));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(real), "{\"a\":1}");
    EXPECT_EQ(octal(modeOf(real)), "0600");
}

TEST(PrivateFiles, ATreeLeftOpenByAnOlderRunIsNarrowedButNotThroughLinks)
{
    QTemporaryDir dir;
    const QString root = dir.path() + "/Lumacaster2";
    ASSERT_TRUE(QDir().mkpath(root + "/sub/deeper"));
    for (const QString& folder : {root, root + "/sub", root + "/sub/deeper"})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    writeWide(root + "/Lumacaster2.json", "{}", 0644);
    writeWide(root + "/group.com.Vexa.Quillpath.json", "{}", 0666);
    writeWide(root + "/sub/run.sh", "#!/bin/sh", 0755);
    writeWide(root + "/sub/deeper/private", "x", 0600);
    writeWide(root + "/sub/readonly", "x", 0444);
    // Programs the application installed keep the owner's execute bit, whatever mode they were left in.
    const QStringList programs = {root + "/sub/host", root + "/sub/deeper/runnable"};
    writeWide(programs[0], "\x7f" "ELF", 0755);
    writeWide(programs[1], "\x7f" "ELF", 0700);
    // Links to things outside the tree: neither they nor what they name change.
    const QString outside = writeWide(dir.path() + "/outside.txt", "someone else's", 0644);
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/outsideFolder"));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path() + "/outsideFolder").constData(), 0755), 0);
    ASSERT_TRUE(QFile::link(outside, root + "/link-to-file"));
    ASSERT_TRUE(QFile::link(dir.path() + "/outsideFolder", root + "/link-to-folder"));

    const PrivateFiles::Narrowed narrowed = PrivateFiles::narrowTree(root, programs);
    EXPECT_EQ(narrowed.folders, 3);
    EXPECT_EQ(narrowed.files, 5);
    EXPECT_TRUE(narrowed.refused.isEmpty());

    const std::map<QString, QString> expected = {
        {root, "0700"},
        {root + "/sub", "0700"},
        {root + "/sub/deeper", "0700"},
        {root + "/Lumacaster2.json", "0600"},
        {root + "/group.com.Vexa.Quillpath.json", "0600"},
        {root + "/sub/run.sh", "0600"},
        {root + "/sub/deeper/private", "0600"},
        {root + "/sub/readonly", "0400"},
        {programs[0], "0700"},
        {programs[1], "0700"},
        {outside, "0644"},
        {dir.path() + "/outsideFolder", "0755"},
    };
    for (const auto& [path, mode] : expected)
        EXPECT_EQ(octal(modeOf(path)), mode) << path.toStdString();

    // Once narrowed, a second start finds nothing to do.
    EXPECT_FALSE(PrivateFiles::narrowTree(root, programs).changed());
    EXPECT_FALSE(PrivateFiles::narrowTree(dir.path() + "/absent").changed());
    // Without the list a program is an ordinary file.
    EXPECT_TRUE(PrivateFiles::narrowTree(root).changed());
    EXPECT_EQ(octal(modeOf(programs[1])), "0600");
}

TEST(AppFolders, EveryFolderLiesInTheIsolatedProfileAndOneLineReportsANarrowing)
{
    const QString home = qEnvironmentVariable("HOME");
    ASSERT_FALSE(home.isEmpty());
    // A runtime folder of this test's own: the session's may hold other programs' sockets.
    QTemporaryDir runtime;
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    EXPECT_EQ(AppFolders::runtime(), runtime.path() + "/Lumacaster2");
    EXPECT_EQ(AppFolders::config(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/Lumacaster2");
    EXPECT_EQ(AppFolders::state(), qEnvironmentVariable("XDG_STATE_HOME") + "/Lumacaster2");
    EXPECT_EQ(AppFolders::data(), qEnvironmentVariable("XDG_DATA_HOME") + "/Lumacaster2");
    EXPECT_EQ(AppFolders::cache(), qEnvironmentVariable("XDG_CACHE_HOME") + "/Lumacaster2");
    for (const QString& folder : AppFolders::all())
        EXPECT_TRUE(folder.startsWith(home) || folder.startsWith(runtime.path())) << folder.toStdString();

    for (const QString& folder : {AppFolders::config(), AppFolders::state()}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        writeWide(folder + "/older.json", "{}", 0644);
    }
    {
        test::LogCapture capture;
        AppFolders::narrowToOwner();
        AppFolders::narrowToOwner();
        int reports = 0;
        for (const std::string& line : capture.lines())
            reports += line.find("[AppFolders] made private") != std::string::npos;
        EXPECT_EQ(reports, 1);
        EXPECT_TRUE(capture.contains("2 folders and 2 files"));
    }
    for (const QString& folder : {AppFolders::config(), AppFolders::state()}) {
        EXPECT_EQ(octal(modeOf(folder)), "0700");
        EXPECT_EQ(octal(modeOf(folder + "/older.json")), "0600");
        QDir(folder).removeRecursively();
    }
    savedRuntime.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", savedRuntime);
}
