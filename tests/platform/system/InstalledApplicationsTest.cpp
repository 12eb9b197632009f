// The installed-application scan over fixture applications folders: what is left out (NoDisplay,
// Hidden, links), which copy of a duplicate wins, names that are missing, shared or localized, and
// the order.

#include "platform/system/InstalledApplications.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "TestUtil.h"

#include <gtest/gtest.h>

using namespace lc;

namespace {

struct Fixture {
    QTemporaryDir root;
    QString user = root.path() + "/user/applications";
    QString system = root.path() + "/system/applications";
    QStringList order() const { return {user, system}; }
    void write(const QString& folder, const QString& relative, const QByteArray& body)
    {
        const QString path = folder + '/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        test::writeFile(root, QDir(root.path()).relativeFilePath(path), "[Desktop Entry]\n" + body);
    }
    Fixture()
    {
        write(user, "zeta.desktop", "Type=Application\nName=Zeta\nIcon=zeta\nExec=zeta\n");
        write(user, "dup.desktop", "Type=Application\nName=User Copy\nExec=dup\n");
        write(system, "dup.desktop", "Type=Application\nName=System Copy\nExec=dup\n");
        write(user, "gone.desktop", "Type=Application\nName=Gone\nHidden=true\n");
        write(system, "gone.desktop", "Type=Application\nName=Gone\nExec=gone\n");
        write(user, "menuless.desktop", "Type=Application\nName=Menuless\nNoDisplay=true\nExec=m\n");
        write(user, "org.example.Nameless.desktop", "Type=Application\nExec=nameless\n");
        write(user, "twin-b.desktop", "Type=Application\nName=Twin\nExec=b\n");
        write(user, "twin-a.desktop", "Type=Application\nName=Twin\nExec=a\n");
        write(user, "writer.desktop", "Type=Application\nName=Writer\nName[de]=Schreiber\nExec=w\n");
        write(system, "alpha.desktop", "Type=Application\nName=alpha\nExec=alpha\n");
        write(system, "site.desktop", "Type=Link\nName=Site\nURL=http://127.0.0.1/\n");
        write(system, "kde/sub.desktop", "Type=Application\nName=Sub\nExec=sub\n");
    }
};

QStringList ids(const QList<AppInfo>& apps)
{
    QStringList result;
    for (const AppInfo& app : apps)
        result.push_back(app.bundleID + '=' + app.name);
    return result;
}

} // namespace

TEST(InstalledApplicationsTest, ListsUserFacingApplicationsOncePerIdSortedByName)
{
    Fixture fixture;
    const auto apps = InstalledApplications::scan(fixture.order(), QStringLiteral("C"));
    EXPECT_EQ(ids(apps), (QStringList{"alpha.desktop=alpha", "org.example.Nameless.desktop=org.example.Nameless",
                                      "kde-sub.desktop=Sub", "twin-a.desktop=Twin", "twin-b.desktop=Twin",
                                      "dup.desktop=User Copy", "writer.desktop=Writer", "zeta.desktop=Zeta"}));
    ASSERT_FALSE(apps.isEmpty());
    EXPECT_EQ(apps.last().icon, QStringLiteral("zeta"));
}

TEST(InstalledApplicationsTest, NamesFollowTheAskedLanguage)
{
    Fixture fixture;
    const auto apps = InstalledApplications::scan(fixture.order(), QStringLiteral("de_DE.UTF-8"));
    EXPECT_TRUE(ids(apps).contains("writer.desktop=Schreiber"));
    EXPECT_EQ(InstalledApplications::resolve("writer.desktop", fixture.order(), "de")->name, QStringLiteral("Schreiber"));
}

TEST(InstalledApplicationsTest, ResolvesOnlyWhatTheScanWouldList)
{
    Fixture fixture;
    struct Row {
        const char* id;
        const char* name; // nullptr: does not resolve
    };
    const Row rows[] = {{"dup.desktop", "User Copy"}, {"gone.desktop", nullptr}, {"menuless.desktop", nullptr},
                        {"site.desktop", nullptr},    {"kde-sub.desktop", "Sub"}, {"missing.desktop", nullptr}};
    for (const Row& row : rows) {
        const auto app = InstalledApplications::resolve(row.id, fixture.order(), "C");
        if (!row.name) {
            EXPECT_FALSE(app) << row.id;
            continue;
        }
        ASSERT_TRUE(app) << row.id;
        EXPECT_EQ(app->name, QString::fromUtf8(row.name));
    }
}

TEST(InstalledApplicationsTest, FallbackNameIsTheLastPartOfTheId)
{
    EXPECT_EQ(InstalledApplications::fallbackName("org.mozilla.firefox.desktop"), QStringLiteral("firefox"));
    EXPECT_EQ(InstalledApplications::fallbackName("chromium.desktop"), QStringLiteral("chromium"));
    EXPECT_EQ(InstalledApplications::fallbackName("plain"), QStringLiteral("plain"));
}
