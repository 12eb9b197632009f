// The content chooser against a screen source the test controls: the first choice when the home page
// opens it, what Mirror stores (the choice and the remembered display), the extend item offered once,
// refreshes that never list an item twice, the Windows tab, the ways it ends as cancelled, the
// allow-list row, the tile layouts and looks, and the keyboard.

#include "app/capture/ScreenRecorder.h"
#include "app/casting/MirrorContentCell.h"
#include "app/casting/MirrorContentLoader.h"
#include "app/casting/MirrorContentSelectSheet.h"
#include "app/core/AppNotifications.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/core/SettingsKeys.h"
#include "platform/capture/FakeScreenSource.h"
#include "platform/foundation/NotificationCenter.h"
#include "LayoutCheck.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTest>

namespace lc {
namespace {

QString extendName()
{
    return Localization::localized(QStringLiteral("ExtendScreenName"));
}

CaptureDisplay display(quint32 id, QString name)
{
    return {id, std::move(name), QRect(0, 0, 1920, 1080), 1.0};
}

CaptureWindow window(quint32 id, QString title, QSize size)
{
    CaptureWindow w;
    w.windowID = id;
    w.title = std::move(title);
    w.owningApplication = CaptureApplication{QStringLiteral("org.example.Editor.desktop"), QStringLiteral("Editor"), 42};
    w.frame = QRect(QPoint(10, 10), size);
    return w;
}

QList<quint32> ids(const QList<MirrorContent>& items)
{
    QList<quint32> result;
    for (const MirrorContent& item : items)
        result << item.id();
    return result;
}

QStringList names(const QList<MirrorContent>& items)
{
    QStringList result;
    for (const MirrorContent& item : items)
        result << item.name();
    return result;
}

class MirrorContentChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HomeManger::resetShared();
        ShareableContent content;
        content.displays = {display(11, "DP-1"), display(12, "HDMI-1")};
        content.windows = {window(101, "notes.txt", {800, 600}), window(102, "", {400, 300})};
        content.applications = {*content.windows[0].owningApplication};
        source->setContent(content);
        recorder = ScreenRecorder::create(source);
    }
    void TearDown() override
    {
        sheet.reset();
        MirrorContentSelectSheet::setAllowListEditorMaker({});
        HomeManger::resetShared();
    }
    // Opens the sheet as the home page does (with `fromHome`) or as a running cast does.
    void open(bool fromHome = true)
    {
        HomeManger& home = HomeManger::shared();
        home.mirrorContents.clear();
        if (fromHome) {
            home.mirrorContentType = MirrorContentType::screen;
            home.mirrorSelectedContentType = MirrorContentType::screen;
            home.isMirrorSheetFirstOn = true;
        }
        sheet = std::make_unique<MirrorContentSelectSheet>(nullptr, recorder);
        sheet->show();
        ASSERT_TRUE(waitForBuild(0));
    }
    bool waitForBuild(int before)
    {
        return test::waitUntil([&] { return sheet->buildCount() > before && !sheet->isRefreshing(); });
    }
    void switchTab(int tag)
    {
        const int before = sheet->buildCount();
        sheet->didTypeClick(tag);
        ASSERT_TRUE(waitForBuild(before));
    }
    int indexOf(const QString& name) const { return names(HomeManger::shared().mirrorContents).indexOf(name); }
    UserDefaults& storage() { return HomeManger::shared().storage(); }

    std::shared_ptr<FakeScreenSource> source = std::make_shared<FakeScreenSource>();
    std::shared_ptr<ScreenRecorder> recorder;
    std::unique_ptr<MirrorContentSelectSheet> sheet;
};

TEST_F(MirrorContentChooserTest, OpenedFromHomeChoosesTheFirstDisplayAndMirrorStoresIt)
{
    open();
    HomeManger& home = HomeManger::shared();
    EXPECT_EQ(names(home.mirrorContents), (QStringList{"DP-1", "HDMI-1", extendName()}));
    EXPECT_EQ(ids(home.mirrorContents), (QList<quint32>{11, 12, 0}));
    ASSERT_TRUE(home.selectedMirrorContent);
    EXPECT_EQ(home.selectedMirrorContent->id(), 11u);
    EXPECT_FALSE(home.isMirrorSheetFirstOn);
    EXPECT_EQ(sheet->cells().size(), 3);
    EXPECT_EQ(sheet->property(MirrorContentSelectSheet::kSheetProperty).toBool(), true);
    EXPECT_EQ(sheet->confirmType(), ConfirmType::cancel);
    sheet->didMirrorClick();
    EXPECT_EQ(sheet->confirmType(), ConfirmType::confirm);
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_FALSE(sheet->isVisible());
    ASSERT_TRUE(home.currentMirrorContent && home.lastMirrorContent);
    EXPECT_EQ(home.currentMirrorContent->id(), 11u);
    EXPECT_EQ(home.lastMirrorContent->id(), 11u);
    EXPECT_EQ(home.mirrorContentType, MirrorContentType::screen);
    EXPECT_EQ(home.lastMirrorContentType, MirrorContentType::screen);
}

TEST_F(MirrorContentChooserTest, MirrorRemembersTheDisplayOnlyWhenTheBoxIsTickedOnTheScreensTab)
{
    struct Row {
        const char* what;
        bool remember;
        int tab;
        QString choice; // empty: the first item of the tab
        bool enabled;
        bool extended;
        std::optional<qint64> displayID;
    };
    const Row rows[] = {
        {"display remembered", true, 0, "HDMI-1", true, false, 12},
        {"extend remembered", true, 0, extendName(), true, true, std::nullopt},
        {"window tab forgets", true, 1, {}, false, false, std::nullopt},
        {"box not ticked forgets", false, 0, "DP-1", false, false, std::nullopt},
    };
    const QString enabledKey = settings::kIsRememberScreenEnabled;
    const QString extendedKey = settings::kIsRememberedScreenExtended;
    const QString displayKey = settings::kRememberedDisplayID;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        storage().set(displayKey, 99);
        storage().set(extendedKey, !row.extended);
        open();
        if (row.tab == 1)
            switchTab(1);
        if (sheet->isRememberScreenChecked() != row.remember)
            sheet->didTapRememberScreen();
        sheet->didSelectItem(row.choice.isEmpty() ? 0 : indexOf(row.choice));
        sheet->didMirrorClick();
        ASSERT_EQ(sheet->confirmType(), ConfirmType::confirm);
        EXPECT_EQ(storage().value(enabledKey).toBool(!row.enabled), row.enabled);
        EXPECT_EQ(storage().value(extendedKey).toBool(!row.extended), row.extended);
        if (row.displayID)
            EXPECT_EQ(storage().value(displayKey).toInteger(-1), *row.displayID);
        else
            EXPECT_TRUE(storage().value(displayKey).isUndefined());
        EXPECT_EQ(HomeManger::shared().mirrorContentType,
                  row.tab == 0 ? MirrorContentType::screen : MirrorContentType::window);
        // The remember box starts from what was stored.
        sheet.reset();
        open();
        EXPECT_EQ(sheet->isRememberScreenChecked(), row.enabled);
        sheet.reset();
    }
}

TEST_F(MirrorContentChooserTest, ExtendItemIsOfferedOnceAsTheLiveExtendedDisplayWhenThereIsOne)
{
    ShareableContent content;
    content.displays = {display(11, "DP-1"), display(77, ScreenRecorder::kExtendedDisplayName),
                        display(78, ScreenRecorder::kExtendedDisplayName)};
    source->setContent(content);
    open();
    HomeManger& home = HomeManger::shared();
    EXPECT_EQ(names(home.mirrorContents), (QStringList{"DP-1", extendName()}));
    EXPECT_EQ(ids(home.mirrorContents), (QList<quint32>{11, 77}));

    source->setContent({});
    const int before = sheet->buildCount();
    sheet->checkContent();
    ASSERT_TRUE(waitForBuild(before));
    ASSERT_EQ(home.mirrorContents.size(), 1) << "no displays: the extend item alone";
    EXPECT_EQ(home.mirrorContents[0].name(), extendName());
    EXPECT_EQ(home.mirrorContents[0].id(), 0u);
    EXPECT_FALSE(home.mirrorContents[0].image().isNull()) << "the extend picture";
}

// On a desktop that cannot add a display, the extend tile says so before anything is asked of the
// board: dimmed, "not available", and a click tells the reason instead of choosing it.
TEST_F(MirrorContentChooserTest, TheExtendTileOfADesktopWithoutVirtualMonitorsSaysItIsNotAvailable)
{
    const QString reason = QStringLiteral("This desktop's screen-cast portal offers no virtual monitors.");
    struct Toasts {
        Toasts() { HomeManger::setToastPresenter([this](const QString& text) { texts << text; }); }
        ~Toasts() { HomeManger::setToastPresenter(nullptr); }
        QStringList texts;
    } toasts;
    ShareableContent content;
    content.displays = {display(11, "DP-1")};
    source->setContent(content);
    source->setVirtualDisplayUnavailable(reason);
    open();
    HomeManger& home = HomeManger::shared();
    ASSERT_EQ(names(home.mirrorContents), (QStringList{"DP-1", extendName()}));
    EXPECT_FALSE(home.mirrorContents[1].isAvailable());
    EXPECT_EQ(home.mirrorContents[1].unavailableReason(), reason);
    MirrorContentCell* extend = sheet->cells()[1];
    EXPECT_EQ(MirrorContentCell::fullText(extend->cellDescriptionText()),
              Localization::localized("ExtendScreenUnavailableDescription"));
    EXPECT_LT(MirrorContentCell::textColor(extend->cellText()).alpha(), 255);
    EXPECT_EQ(extend->toolTip(), reason);

    // The display the home page chose first stays chosen: the extend tile cannot be.
    ASSERT_TRUE(home.selectedMirrorContent);
    sheet->didSelectItem(1);
    EXPECT_EQ(home.selectedMirrorContent->id(), 11u);
    ASSERT_EQ(toasts.texts.size(), 1);
    EXPECT_TRUE(toasts.texts[0].contains(reason)) << toasts.texts[0].toStdString();

    // Once the desktop can, the tile is an ordinary one.
    source->setVirtualDisplayUnavailable({});
    const int before = sheet->buildCount();
    sheet->checkContent();
    ASSERT_TRUE(waitForBuild(before));
    EXPECT_TRUE(home.mirrorContents[1].isAvailable());
    EXPECT_EQ(MirrorContentCell::fullText(sheet->cells()[1]->cellDescriptionText()),
              Localization::localized("MirrorContentExtendDescription"));
}

TEST_F(MirrorContentChooserTest, RefreshesReplaceTheListAndNeverListAnItemTwice)
{
    open();
    HomeManger& home = HomeManger::shared();
    const int before = sheet->buildCount();
    // Refreshes that overlap (a tick while a listing is still under way): only the newest one shows.
    for (int i = 0; i < 5; ++i)
        sheet->checkContent();
    ASSERT_TRUE(waitForBuild(before));
    test::pump(50);
    EXPECT_EQ(sheet->buildCount(), before + 1);
    EXPECT_EQ(ids(home.mirrorContents), (QList<quint32>{11, 12, 0}));
    EXPECT_EQ(sheet->cells().size(), 3);
    ASSERT_TRUE(home.selectedMirrorContent);
    EXPECT_EQ(home.selectedMirrorContent->id(), 11u) << "the choice survives a refresh";

    // The 3-s timer alone picks up a new display, once.
    ShareableContent content;
    content.displays = {display(11, "DP-1"), display(12, "HDMI-1"), display(13, "DP-2")};
    source->setContent(content);
    const int timed = sheet->buildCount();
    ASSERT_TRUE(test::waitUntil([&] { return sheet->buildCount() > timed; }, MirrorContentSelectSheet::kRefreshIntervalMs + 3000));
    const QList<quint32> listed = ids(home.mirrorContents);
    EXPECT_EQ(listed, (QList<quint32>{11, 12, 13, 0}));
    EXPECT_EQ(QSet<quint32>(listed.begin(), listed.end()).size(), 4);
    ASSERT_TRUE(test::waitUntil([&] { return sheet->cells().size() == 4; }));
}

TEST_F(MirrorContentChooserTest, WindowsTabOffersWindowsLargerThanFiftyAndClearsTheChoice)
{
    ShareableContent content;
    content.displays = {display(11, "DP-1")};
    content.windows = {window(201, "tall", {50, 400}), window(202, "wide", {400, 50}), window(203, "small", {51, 51}),
                       window(204, "", {640, 480})};
    source->setContent(content);
    open();
    switchTab(1);
    HomeManger& home = HomeManger::shared();
    EXPECT_EQ(home.mirrorSelectedContentType, MirrorContentType::window);
    EXPECT_EQ(names(home.mirrorContents), (QStringList{"Editor: small", "Editor: 204"}));
    EXPECT_FALSE(home.selectedMirrorContent) << "a tab switch clears the choice";
    EXPECT_TRUE(sheet->allowListRowView()->isHidden());
    EXPECT_TRUE(sheet->rememberScreenView()->isHidden());
    // Mirror without a choice does nothing.
    sheet->didMirrorClick();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->confirmType(), ConfirmType::cancel);
    sheet->didSelectItem(1);
    sheet->didMirrorClick();
    EXPECT_EQ(sheet->confirmType(), ConfirmType::confirm);
    ASSERT_TRUE(home.currentMirrorContent);
    EXPECT_EQ(home.currentMirrorContent->id(), 204u);
    EXPECT_EQ(home.mirrorContentType, MirrorContentType::window);
    // The item carries the window's own size, whatever the size of its picture.
    EXPECT_EQ(home.currentMirrorContent->size(), QSize(640, 480));
}

TEST_F(MirrorContentChooserTest, DesktopThatPicksWindowsItselfOffersOneItemForItsDialog)
{
    ShareableContent content;
    content.displays = {display(1, "WL-1")};
    content.windowsAvailable = false;
    source->setContent(content);
    open();
    switchTab(1);
    const QList<MirrorContent>& items = HomeManger::shared().mirrorContents;
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].id(), MirrorContentLoader::kDesktopChoosesWindowID);
    EXPECT_EQ(items[0].name(), Localization::localized(QStringLiteral("MirrorContentDesktopWindowName")));
}

TEST_F(MirrorContentChooserTest, CancelEscapeAndCloseAllEndCancelledWithNothingStored)
{
    const std::function<void(MirrorContentSelectSheet&)> endings[] = {
        [](MirrorContentSelectSheet& s) { s.didCancelClick(); },
        [](MirrorContentSelectSheet& s) { QTest::keyClick(&s, Qt::Key_Escape); },
        [](MirrorContentSelectSheet&) { NotificationCenter::defaultCenter().post(notifications::kCloseAllAlertview); },
    };
    for (const auto& end : endings) {
        storage().set(settings::kRememberedDisplayID, 5);
        open();
        end(*sheet);
        ASSERT_TRUE(test::waitUntil([&] { return !sheet->isVisible(); }));
        EXPECT_EQ(sheet->confirmType(), ConfirmType::cancel);
        EXPECT_EQ(sheet->result(), QDialog::Rejected);
        EXPECT_FALSE(HomeManger::shared().currentMirrorContent);
        EXPECT_EQ(storage().value(settings::kRememberedDisplayID).toInteger(), 5);
        sheet.reset();
    }
}

TEST_F(MirrorContentChooserTest, AllowListSwitchOpensTheEditorWhileTheListIsEmptyAndStoresOtherwise)
{
    QList<bool> editorsForcedOn;
    MirrorContentSelectSheet::setAllowListEditorMaker([&](QWidget* parent, bool forcedOn, std::function<void()> onDismiss) {
        editorsForcedOn << forcedOn;
        auto* editor = new QPushButton(QStringLiteral("Save"), parent);
        QObject::connect(editor, &QPushButton::clicked, editor, onDismiss);
        return editor;
    });
    int changes = 0;
    NotificationCenter::defaultCenter().addObserver(this, notifications::kAllowListSettingChanged,
                                                    [&](const Notification&) { ++changes; });
    open();
    sheet->allowListToggle()->click();
    EXPECT_FALSE(sheet->allowListToggle()->isChecked());
    EXPECT_EQ(editorsForcedOn, QList<bool>{true});
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(storage().value(settings::kIsAllowListEnable).toBool());

    storage().set(settings::kAllowBundleIDs, QJsonArray{"a.desktop", "b.desktop", "c.desktop"});
    sheet->allowListToggle()->click();
    EXPECT_TRUE(sheet->allowListToggle()->isChecked());
    EXPECT_TRUE(storage().value(settings::kIsAllowListEnable).toBool());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(sheet->allowListLabel()->text(), Localization::localized("AllowListRowTitle") + " (3)");
    sheet->allowListToggle()->click();
    EXPECT_EQ(sheet->allowListLabel()->text(), Localization::localized("AllowListRowTitle"));
    EXPECT_EQ(changes, 2);

    sheet->didTapAllowListRow();
    EXPECT_EQ(editorsForcedOn, (QList<bool>{true, false}));
    NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(MirrorContentChooserTest, TilesTakeTheLayoutOfTheirTabAndCountAndShowCurrentAndChosen)
{
    ShareableContent content;
    content.displays = {display(11, "DP-1")};
    content.windows = {window(101, "notes.txt", {800, 600})};
    source->setContent(content);
    HomeManger::shared().currentMirrorContent = MirrorContent("DP-1", 11, {});
    open();
    // One display and the extend item: large tiles with their description.
    ASSERT_EQ(sheet->cells().size(), 2);
    MirrorContentCell* current = sheet->cells()[0];
    EXPECT_EQ(current->layout(), MirrorContentCell::Layout::large);
    EXPECT_EQ(current->size(), MirrorContentCell::kLargeSize);
    EXPECT_EQ(current->cellImage()->geometry(), QRect(8, 8, 282, 176));
    EXPECT_FALSE(current->cellDescriptionText()->isHidden());
    EXPECT_EQ(MirrorContentCell::fullText(current->cellDescriptionText()),
              Localization::localized("MirrorContentDisplayDescription"));
    EXPECT_EQ(MirrorContentCell::fullText(sheet->cells()[1]->cellDescriptionText()),
              Localization::localized("MirrorContentExtendDescription"));
    // Being cast and chosen: dark background, cyan texts and border.
    EXPECT_EQ(current->backgroundColor(), QColor(0x1b1d2f));
    EXPECT_EQ(current->borderColor(), QColor(0x25ffff));
    EXPECT_EQ(MirrorContentCell::textColor(current->cellText()), QColor(0x25ffff));
    EXPECT_EQ(MirrorContentCell::textColor(current->cellDescriptionText()), QColor(0x25ffff));
    MirrorContentCell* other = sheet->cells()[1];
    EXPECT_EQ(other->backgroundColor(), QColor(0x383c60));
    EXPECT_EQ(other->borderColor().alpha(), 0);
    EXPECT_EQ(MirrorContentCell::textColor(other->cellText()), QColor(Qt::white));

    content.displays.push_back(display(12, "HDMI-1"));
    source->setContent(content);
    int before = sheet->buildCount();
    sheet->checkContent();
    ASSERT_TRUE(waitForBuild(before));
    ASSERT_EQ(sheet->cells().size(), 3);
    EXPECT_EQ(sheet->cells()[0]->layout(), MirrorContentCell::Layout::compactScreen);
    EXPECT_EQ(sheet->cells()[0]->size(), MirrorContentCell::kCompactSize);
    EXPECT_TRUE(sheet->cells()[0]->cellDescriptionText()->isHidden());

    switchTab(1);
    ASSERT_EQ(sheet->cells().size(), 1);
    MirrorContentCell* tile = sheet->cells()[0];
    EXPECT_EQ(tile->layout(), MirrorContentCell::Layout::compactWindow);
    EXPECT_EQ(tile->cellIconImage()->geometry(), QRect(8, 120, 20, 20));
    EXPECT_FALSE(tile->cellIconImage()->isHidden()) << "its place is kept also without an icon";
    EXPECT_EQ(tile->cellText()->x(), 32);
    EXPECT_TRUE(tile->cellText()->alignment() & Qt::AlignLeft);
}

TEST_F(MirrorContentChooserTest, KeyboardReachesTheTilesPicksOneAndMirrorsIt)
{
    open();
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    sheet->windowsButton()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), sheet->cells()[0]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    ASSERT_EQ(QApplication::focusWidget(), sheet->cells()[1]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == sheet->cells().value(1); }))
        << "the focus stays on the picked tile after the list is rebuilt";
    ASSERT_TRUE(HomeManger::shared().selectedMirrorContent);
    EXPECT_EQ(HomeManger::shared().selectedMirrorContent->id(), 12u);
    sheet->mirrorButton()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(sheet->confirmType(), ConfirmType::confirm);
    EXPECT_EQ(HomeManger::shared().currentMirrorContent->id(), 12u);
}

} // namespace
} // namespace lc

namespace lc {
namespace {

// The Windows-tab item of a desktop that picks the window itself starts a window stream that names
// no window, and the content check does not end that cast for want of a listed window.
TEST(DesktopChosenWindowTest, RecorderAsksTheDesktopForAWindowAndKeepsTheCast)
{
    HomeManger::resetShared();
    auto source = std::make_shared<FakeScreenSource>();
    ShareableContent content;
    content.displays = {display(1, "WL-1")};
    content.windowsAvailable = false;
    source->setContent(content);
    HomeManger& home = HomeManger::shared();
    home.mirrorContentType = MirrorContentType::window;
    home.currentMirrorContent = MirrorContent(QStringLiteral("desktop"), MirrorContentLoader::kDesktopChoosesWindowID, {});
    auto recorder = ScreenRecorder::create(source);
    int closed = 0;
    NotificationCenter::defaultCenter().addObserver(&closed, notifications::kCloseCastView, [&](const Notification&) { ++closed; });
    recorder->start();
    ASSERT_TRUE(test::waitUntil([&] { return source->lastStream() && source->lastStream()->isStarted(); }));
    EXPECT_EQ(source->lastStream()->filter().kind(), ContentFilter::Kind::window);
    EXPECT_EQ(source->lastStream()->filter().window().windowID, 0u);
    for (int i = 0; i < ScreenRecorder::kContentNotFoundThreshold + 1; ++i) {
        bool checked = false;
        recorder->checkContentStatus([&] { checked = true; });
        ASSERT_TRUE(test::waitUntil([&] { return checked; }));
    }
    EXPECT_EQ(closed, 0);
    bool stopped = false;
    recorder->stop([&] { stopped = true; });
    ASSERT_TRUE(test::waitUntil([&] { return stopped; }));
    NotificationCenter::defaultCenter().removeObserver(&closed);
    HomeManger::resetShared();
}

// What the user sees of the chooser on a small screen: both tabs, texts whole, nothing outside.
TEST_F(MirrorContentChooserTest, LayoutOfTheChooserOnBothTabs)
{
    open();
    ASSERT_FALSE(sheet->cells().isEmpty());
    EXPECT_TRUE(test::goodLayout(sheet.get(), QStringLiteral("chooser-screens")));
    switchTab(1);
    ASSERT_FALSE(sheet->cells().isEmpty());
    EXPECT_TRUE(test::goodLayout(sheet.get(), QStringLiteral("chooser-windows")));
}

} // namespace
} // namespace lc
