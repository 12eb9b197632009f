// The content chooser on a real desktop: an Xorg server with the dummy driver and two monitors,
// openbox, and real X programs (two xterms and an xlogo). It lists both monitors with their pictures
// and the extend item, the three windows with theirs and the icon of the desktop entry that names
// the program, picks up a window opened later once, and is photographed on both tabs.

#include "app/capture/ScreenRecorder.h"
#include "app/casting/MirrorContentCell.h"
#include "app/casting/MirrorContentSelectSheet.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "platform/capture/X11ScreenSource.h"
#include "PrivateXorg.h"
#include "TestUtil.h"
#include "WidgetTestUtil.h"
#include "X11TestWindows.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

namespace lc {
namespace {

QStringList names(const QList<MirrorContent>& items)
{
    QStringList result;
    for (const MirrorContent& item : items)
        result << item.name();
    return result;
}

class MirrorContentChooserX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* program : {"xterm", "xlogo", "openbox", "xrandr"})
            if (QStandardPaths::findExecutable(program).isEmpty())
                GTEST_SKIP() << program << " is not installed (scripts/deps installs it)";
        if (!xorg.start())
            GTEST_SKIP() << "no Xorg with the dummy driver here";
        previousDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", xorg.display().toUtf8());
        // A second monitor right of the first, on a real output.
        ASSERT_TRUE(xorg.run("xrandr", {"--newmode", "1280x720_60", "74.48", "1280", "1336", "1472", "1664", "720", "721",
                                        "724", "746", "-HSync", "+Vsync"}));
        ASSERT_TRUE(xorg.run("xrandr", {"--addmode", "DUMMY1", "1280x720_60"}));
        ASSERT_TRUE(xorg.run("xrandr", {"--output", "DUMMY1", "--mode", "1280x720_60", "--right-of", "DUMMY0"}));
        windowManager.setProcessEnvironment(xorg.environment());
        windowManager.start("openbox", {"--sm-disable"});
        ASSERT_TRUE(windowManager.waitForStarted());
        ASSERT_TRUE(test::waitUntil([&] { return xorg.run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).value_or("").contains("window id"); }, 10000));
        // The program's desktop entry names its icon: the chooser shows it beside the window.
        const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
        QDir().mkpath(applications);
        icon = QImage(48, 48, QImage::Format_ARGB32);
        icon.fill(QColor(0xe0, 0x40, 0x20));
        const QString iconPath = applications + "/lc-test-logo.png";
        ASSERT_TRUE(icon.save(iconPath));
        desktopFile = applications + "/lc-test-logo.desktop";
        QFile entry(desktopFile);
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Logo Viewer\nExec=xlogo\nStartupWMClass=XLogo\nIcon=" +
                    iconPath.toUtf8() + "\n");
        entry.close();
        HomeManger::resetShared();
    }
    void TearDown() override
    {
        if (IsSkipped())
            return;
        sheet.reset();
        recorder.reset();
        source.reset();
        windows.clear();
        windowManager.terminate();
        windowManager.waitForFinished(5000);
        QFile::remove(desktopFile);
        qputenv("DISPLAY", previousDisplay);
        HomeManger::resetShared();
    }
    bool waitForBuild(int before)
    {
        return test::waitUntil([&] { return sheet->buildCount() > before && !sheet->isRefreshing(); }, 10000);
    }
    const MirrorContent* item(const QString& nameSuffix) const
    {
        for (const MirrorContent& content : HomeManger::shared().mirrorContents)
            if (content.name().endsWith(nameSuffix))
                return &content;
        return nullptr;
    }

    test::PrivateXorg xorg;
    QByteArray previousDisplay;
    QProcess windowManager;
    QImage icon;
    QString desktopFile;
    std::vector<std::unique_ptr<test::X11TestWindow>> windows;
    std::shared_ptr<X11ScreenSource> source;
    std::shared_ptr<ScreenRecorder> recorder;
    std::unique_ptr<MirrorContentSelectSheet> sheet;
};

TEST_F(MirrorContentChooserX11Test, X11ChooserListsMonitorsAndWindowsWithPicturesAndRefreshesWithoutDuplicates)
{
    const QString terminalOne = test::uniqueTitle("chooser-term-a");
    const QString terminalTwo = test::uniqueTitle("chooser-term-b");
    const QString logo = test::uniqueTitle("chooser-logo");
    source = std::make_shared<X11ScreenSource>();
    windows.push_back(std::make_unique<test::X11TestWindow>("xterm", QStringList{"-T", terminalOne, "-geometry", "80x24+40+40"}));
    windows.push_back(std::make_unique<test::X11TestWindow>("xterm", QStringList{"-T", terminalTwo, "-geometry", "60x20+2000+100"}));
    windows.push_back(std::make_unique<test::X11TestWindow>("xlogo", QStringList{"-title", logo, "-geometry", "300x300+700+200"}, logo));
    for (auto& window : windows)
        ASSERT_TRUE(window->waitForWindow(*source));

    recorder = ScreenRecorder::create(source);
    HomeManger& home = HomeManger::shared();
    home.isMirrorSheetFirstOn = true;
    sheet = std::make_unique<MirrorContentSelectSheet>(nullptr, recorder);
    sheet->show();
    ASSERT_TRUE(waitForBuild(0));

    // Both monitors, then the extend item; each monitor with a picture of its own proportions.
    const QString extend = Localization::localized("ExtendScreenName");
    EXPECT_EQ(names(home.mirrorContents), (QStringList{"DUMMY0", "DUMMY1", extend}));
    ASSERT_EQ(home.mirrorContents.size(), 3);
    EXPECT_FALSE(home.mirrorContents[0].image().isNull());
    const auto aspect = [](const QImage& image) { return double(image.width()) / std::max(1, image.height()); };
    EXPECT_NEAR(aspect(home.mirrorContents[0].image()), 1920.0 / 1080, 0.01);
    EXPECT_NEAR(aspect(home.mirrorContents[1].image()), 1280.0 / 720, 0.01);
    EXPECT_EQ(home.mirrorContents[2].id(), 0u);
    ASSERT_TRUE(home.selectedMirrorContent);
    EXPECT_EQ(home.selectedMirrorContent->name(), "DUMMY0");
    ASSERT_TRUE(test::settle());
    ASSERT_TRUE(test::savePicture(sheet.get(), "content-chooser-screens"));

    int before = sheet->buildCount();
    sheet->didTypeClick(1);
    ASSERT_TRUE(waitForBuild(before));
    ASSERT_EQ(home.mirrorContents.size(), 3) << names(home.mirrorContents).join(", ").toStdString();
    for (const QString& title : {terminalOne, terminalTwo, logo}) {
        const MirrorContent* found = item(": " + title);
        ASSERT_TRUE(found) << title.toStdString();
        EXPECT_FALSE(found->image().isNull()) << title.toStdString();
    }
    const MirrorContent* logoItem = item(": " + logo);
    EXPECT_EQ(logoItem->name(), "Logo Viewer: " + logo);
    ASSERT_TRUE(logoItem->appicon());
    EXPECT_EQ(logoItem->appicon()->pixelColor(20, 20), QColor(0xe0, 0x40, 0x20));
    EXPECT_TRUE(item(": " + terminalOne)->name().startsWith("XTerm: "));
    EXPECT_TRUE(item(": " + terminalOne)->appicon()) << "from the pixmaps folder its desktop entry names";
    ASSERT_TRUE(test::settle());
    ASSERT_TRUE(test::savePicture(sheet.get(), "content-chooser-windows"));

    // A window opened later shows up once, also when refreshes overlap.
    const QString late = test::uniqueTitle("chooser-late");
    windows.push_back(std::make_unique<test::X11TestWindow>("xlogo", QStringList{"-title", late, "-geometry", "200x200+100+500"}, late));
    ASSERT_TRUE(windows.back()->waitForWindow(*source));
    before = sheet->buildCount();
    sheet->checkContent();
    sheet->checkContent();
    ASSERT_TRUE(waitForBuild(before));
    sheet->checkContent();
    ASSERT_TRUE(waitForBuild(before + 1));
    EXPECT_EQ(home.mirrorContents.size(), 4);
    QSet<quint32> ids;
    for (const MirrorContent& content : home.mirrorContents)
        ids.insert(content.id());
    EXPECT_EQ(ids.size(), 4);
    EXPECT_TRUE(item(": " + late));
    EXPECT_EQ(sheet->cells().size(), 4);
}

} // namespace
} // namespace lc
