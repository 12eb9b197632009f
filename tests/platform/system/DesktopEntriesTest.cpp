#include "platform/system/DesktopEntries.h"

#include <QDir>
#include <QTemporaryDir>

#include "TestUtil.h"

#include <gtest/gtest.h>

using namespace lc;
using lc::test::writeFile;

namespace {

QByteArray entry(const QByteArray& name, const QByteArray& extra = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/usr/bin/true\n" + extra;
}

// Two applications folders, the user's first, as the XDG search order has them.
struct Folders {
    QTemporaryDir root;
    QString user = root.path() + "/user/applications";
    QString system = root.path() + "/system/applications";
    QStringList order() const { return {user, system}; }
    QString write(const QString& folder, const QString& relative, const QByteArray& contents)
    {
        QDir().mkpath(QFileInfo(folder + '/' + relative).path());
        return writeFile(root, QDir(root.path()).relativeFilePath(folder + '/' + relative), contents);
    }
};

class EnvironmentScope {
public:
    EnvironmentScope(const char* name, const QByteArray& value) : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~EnvironmentScope()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

} // namespace

TEST(DesktopEntries, ApplicationFoldersFollowTheXdgOrder)
{
    {
        EnvironmentScope home("XDG_DATA_HOME", "/data/home");
        EnvironmentScope dirs("XDG_DATA_DIRS", "/opt/share:/usr/share/:/opt/share");
        EXPECT_EQ(DesktopEntries::applicationDirectories(),
                  (QStringList{"/data/home/applications", "/opt/share/applications", "/usr/share/applications"}));
    }
    {
        EnvironmentScope home("XDG_DATA_HOME", "");
        EnvironmentScope dirs("XDG_DATA_DIRS", "");
        EXPECT_EQ(DesktopEntries::applicationDirectories(),
                  (QStringList{QDir::homePath() + "/.local/share/applications", "/usr/local/share/applications",
                               "/usr/share/applications"}));
    }
}

TEST(DesktopEntries, DesktopIdsNameSubfoldersWithDashes)
{
    struct Case {
        const char* directory;
        const char* path;
        const char* id;
    };
    const Case cases[] = {
        {"/usr/share/applications", "/usr/share/applications/org.example.Editor.desktop", "org.example.Editor.desktop"},
        {"/usr/share/applications/", "/usr/share/applications/vendor/tool.desktop", "vendor-tool.desktop"},
        {"/usr/share/applications", "/usr/share/applications/a/b/c.desktop", "a-b-c.desktop"},
        {"/usr/share/applications", "/usr/share/applications-extra/x.desktop", ""},
        {"/usr/share/applications", "/usr/share/applications/readme.txt", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopEntries::desktopId(c.directory, c.path), QString::fromLatin1(c.id)) << c.path;
}

TEST(DesktopEntries, ReadsTheEntryGroupWithLocalesAndEscapes)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "org.example.Editor.desktop",
                                   "# a comment\n"
                                   "[Desktop Entry]\n"
                                   "Type=Application\n"
                                   "Name=Editor\n"
                                   "Name[de]=Bearbeiter\n"
                                   "Name[de_CH]=Bearbeiter CH\n"
                                   "GenericName=Text\\sEditor\n"
                                   "Icon=org.example.Editor\n"
                                   "Exec=editor %F\n"
                                   "NoDisplay=false\n"
                                   "\n"
                                   "[Desktop Action new-window]\n"
                                   "Name=New Window\n"
                                   "NoDisplay=true\n");
    struct Case {
        const char* locale;
        const char* name;
    };
    const Case cases[] = {{"de_CH.UTF-8", "Bearbeiter CH"}, {"de_AT", "Bearbeiter"}, {"fr_FR", "Editor"}, {"C", "Editor"}};
    for (const Case& c : cases) {
        const auto read = DesktopEntries::read(path, "org.example.Editor.desktop", c.locale);
        ASSERT_TRUE(read) << c.locale;
        EXPECT_EQ(read->name, QString::fromUtf8(c.name)) << c.locale;
    }
    const DesktopEntry read = *DesktopEntries::read(path, "org.example.Editor.desktop", "C");
    EXPECT_EQ(read.type, "Application");
    EXPECT_EQ(read.genericName, "Text Editor");
    EXPECT_EQ(read.icon, "org.example.Editor");
    EXPECT_EQ(read.exec, "editor %F");
    // The action's keys belong to the action, not to the entry.
    EXPECT_FALSE(read.noDisplay);
    EXPECT_TRUE(read.isUserFacingApplication());

    EXPECT_FALSE(DesktopEntries::read(writeFile(dir, "not-an-entry.desktop", "[Other]\nName=x\n"), "x", "C"));
    EXPECT_FALSE(DesktopEntries::read(dir.path() + "/missing.desktop", "x", "C"));
}

TEST(DesktopEntries, TheFirstFolderThatHasAnIdWins)
{
    Folders folders;
    folders.write(folders.user, "org.example.Editor.desktop", entry("Editor (mine)"));
    folders.write(folders.system, "org.example.Editor.desktop", entry("Editor"));
    folders.write(folders.system, "org.example.Viewer.desktop", entry("Viewer"));
    folders.write(folders.system, "vendor/tool.desktop", entry("Tool"));
    // Hidden in the user's folder removes the system's application altogether.
    folders.write(folders.user, "org.example.Gone.desktop", entry("Gone", "Hidden=true\n"));
    folders.write(folders.system, "org.example.Gone.desktop", entry("Gone"));

    EXPECT_EQ(DesktopEntries::find("org.example.Editor.desktop", folders.order())->name, "Editor (mine)");
    EXPECT_EQ(DesktopEntries::find("org.example.Viewer.desktop", folders.order())->path,
              folders.system + "/org.example.Viewer.desktop");
    EXPECT_EQ(DesktopEntries::find("vendor-tool.desktop", folders.order())->name, "Tool");
    EXPECT_FALSE(DesktopEntries::find("org.example.Gone.desktop", folders.order()));
    EXPECT_FALSE(DesktopEntries::find("org.example.Missing.desktop", folders.order()));
    // Not an id: nothing is looked up outside the folders.
    EXPECT_FALSE(DesktopEntries::find("../system/applications/org.example.Viewer.desktop", folders.order()));

    QStringList ids;
    for (const DesktopEntry& each : DesktopEntries::all(folders.order()))
        ids << each.id + '=' + each.name;
    EXPECT_EQ(ids, (QStringList{"org.example.Editor.desktop=Editor (mine)", "org.example.Viewer.desktop=Viewer",
                                "vendor-tool.desktop=Tool"}));
}
