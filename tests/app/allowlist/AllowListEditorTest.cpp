// The allow-list editor, its tiles and the application picker over fixture desktop entries: seeding,
// the switch rules, unresolved entries, what Save writes and announces, and the picker's selection
// and search.

#include "app/allowlist/AllowListAddCell.h"
#include "app/allowlist/AllowListAppCell.h"
#include "app/allowlist/AllowListManagementViewController.h"
#include "app/allowlist/AppSelectionViewController.h"
#include "app/allowlist/WholeScreenWarning.h"
#include "app/capture/ScreenRecorder.h"
#include "app/core/AppNotifications.h"
#include "app/core/Localization.h"
#include "app/core/HomeManger.h"
#include "app/core/SettingsKeys.h"
#include "app/ui/WindowContent.h"
#include "platform/capture/FakeScreenSource.h"
#include "platform/capture/PortalScreenSource.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include "KeyboardCheck.h"
#include "LayoutCheck.h"
#include "TestUtil.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QToolBar>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace lc {
namespace {

// Applications folders of the test's own: XDG_DATA_HOME and XDG_DATA_DIRS point into it.
class AllowListEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldHome_ = qgetenv("XDG_DATA_HOME");
        oldDirs_ = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_HOME", (root.path() + "/home").toUtf8());
        qputenv("XDG_DATA_DIRS", (root.path() + "/system").toUtf8());
        install("chromium.desktop", "Chromium");
        install("libreoffice-writer.desktop", "LibreOffice Writer");
        install("org.example.Paint.desktop", "Paint");
        install("org.example.Notes.desktop", "Notes");
        UserDefaults::resetShared(true);
        HomeManger::resetShared();
        NotificationCenter::defaultCenter().addObserver(this, notifications::kAllowListSettingChanged,
                                                        [this](const Notification&) { ++changes; });
        host.resize(426, 656);
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(this);
        qputenv("XDG_DATA_HOME", oldHome_);
        qputenv("XDG_DATA_DIRS", oldDirs_);
        UserDefaults::resetShared(true);
        HomeManger::resetShared();
    }
    void install(const QString& id, const QString& name)
    {
        QDir().mkpath(root.path() + "/system/applications");
        test::writeFile(root, "system/applications/" + id,
                        "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=true\n");
    }
    UserDefaults& storage() { return HomeManger::shared().storage(); }
    void store(const QStringList& ids, bool enable)
    {
        storage().set(settings::kAllowBundleIDs, QJsonArray::fromStringList(ids));
        storage().set(settings::kIsAllowListEnable, enable);
        storage().set(settings::kIsAllowListInitialized, true);
    }
    QStringList stored() { return HomeManger::shared().allowBundleIDs(); }
    AllowListManagementViewController* open(bool forcedOn = false)
    {
        auto* editor = new AllowListManagementViewController(&host);
        editor->setGeometry(host.rect());
        editor->startWithToggleForcedOn = forcedOn;
        editor->onDismiss = [this] { ++dismissals; };
        editor->start();
        EXPECT_TRUE(test::waitUntil([&] { return editor->isLoaded(); }));
        return editor;
    }
    // Names on the tiles after the add tile, "(not installed)" marks included.
    static QStringList tileNames(AllowListManagementViewController* editor)
    {
        QStringList names;
        for (const AllowListItem& item : editor->items())
            if (const auto* app = std::get_if<AllowAppInfo>(&item))
                names.push_back(app->isAvailable ? app->name : app->name + "?");
        return names;
    }

    QTemporaryDir root;
    QWidget host;
    int changes = 0;
    int dismissals = 0;

private:
    QByteArray oldHome_;
    QByteArray oldDirs_;
};

TEST_F(AllowListEditorTest, FirstUseSeedsTheInstalledDefaultsAndOnlySaveWrites)
{
    auto* editor = open();
    EXPECT_EQ(editor->tempAllowBundleIDs(), (QStringList{"libreoffice-writer.desktop", "chromium.desktop"}));
    EXPECT_EQ(tileNames(editor), (QStringList{"LibreOffice Writer", "Chromium"}));
    EXPECT_TRUE(std::holds_alternative<AllowListAddButton>(editor->items().front()));
    EXPECT_FALSE(editor->managementToggle()->isChecked());
    EXPECT_FALSE(storage().contains(settings::kAllowBundleIDs));
    EXPECT_FALSE(storage().contains(settings::kIsAllowListInitialized));

    editor->didManagementToggle(true);
    editor->saveButton()->click();
    EXPECT_EQ(stored(), (QStringList{"libreoffice-writer.desktop", "chromium.desktop"}));
    EXPECT_TRUE(HomeManger::shared().isAllowListEnable());
    EXPECT_EQ(storage().boolValue(settings::kIsAllowListInitialized), true);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(dismissals, 1);
}

TEST_F(AllowListEditorTest, UnresolvedEntriesAreKeptAndShownAsNotInstalled)
{
    store({"org.example.Paint.desktop", "org.example.Gone.desktop", "org.example.Paint.desktop"}, true);
    auto* editor = open();
    EXPECT_EQ(tileNames(editor), (QStringList{"Paint", "Gone?", "Paint"}));
    EXPECT_TRUE(editor->managementToggle()->isChecked());
    ASSERT_NE(editor->tileWidget(2), nullptr);
    auto* goneTile = qobject_cast<AllowListAppCell*>(editor->tileWidget(2));
    ASSERT_NE(goneTile, nullptr);
    EXPECT_TRUE(goneTile->appNameLabel()->text().contains("not installed") ||
                goneTile->appNameLabel()->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(stored().size(), 3); // nothing written before Save

    // Removing one of two equal tiles removes both.
    editor->removeApp("org.example.Paint.desktop");
    EXPECT_EQ(tileNames(editor), (QStringList{"Gone?"}));
    EXPECT_EQ(stored().size(), 3);
    editor->didSave();
    EXPECT_EQ(stored(), (QStringList{"org.example.Gone.desktop"}));
    EXPECT_EQ(changes, 1);
}

struct SwitchRow {
    const char* what;
    QStringList storedIds;
    bool storedEnable;
    bool forcedOn;
    bool toggleTo; // the user's click before the edits, when `click`
    bool click;
    QStringList add;    // confirmed in the picker, replacing the list
    bool removeAll;     // then every tile removed
    bool expectedSwitch;
    bool expectedStoredEnable;
};

TEST_F(AllowListEditorTest, SwitchFollowsTheEmptyListRules)
{
    const SwitchRow rows[] = {
        {"forced on, empty list, saved empty", {}, false, true, false, false, {}, false, true, false},
        {"forced on, app added and saved", {}, false, true, false, false, {"org.example.Notes.desktop"}, false, true, true},
        {"forced on, added then removed", {}, false, true, false, false, {"org.example.Notes.desktop"}, true, false, false},
        {"normal, empty list switched on", {}, false, false, true, true, {}, false, true, false},
        {"stored on, list emptied", {"chromium.desktop"}, true, false, false, false, {}, true, false, false},
        {"stored on, unchanged save", {"chromium.desktop"}, true, false, false, false, {}, false, true, true},
    };
    for (const SwitchRow& row : rows) {
        UserDefaults::resetShared(true);
        HomeManger::resetShared();
        store(row.storedIds, row.storedEnable);
        auto* editor = open(row.forcedOn);
        if (row.click)
            editor->didManagementToggle(row.toggleTo);
        if (!row.add.isEmpty())
            editor->appSelectionConfirmed(row.add);
        if (row.removeAll)
            for (const QString& id : editor->tempAllowBundleIDs())
                editor->removeApp(id);
        EXPECT_EQ(editor->managementToggle()->isChecked(), row.expectedSwitch) << row.what;
        editor->didSave();
        EXPECT_EQ(HomeManger::shared().isAllowListEnable(), row.expectedStoredEnable) << row.what;
        delete editor;
    }
}

TEST_F(AllowListEditorTest, PickerAddsInItsOrderAndTheAddTileWaitsWhileItIsOpen)
{
    store({"chromium.desktop"}, true);
    auto* editor = open();
    auto* addTile = qobject_cast<AllowListAddCell*>(editor->tileWidget(0));
    ASSERT_NE(addTile, nullptr);
    addTile->onTap();
    AppSelectionViewController* picker = editor->appSelectionVC();
    ASSERT_NE(picker, nullptr);
    addTile->onTap();
    EXPECT_EQ(editor->appSelectionVC(), picker);
    ASSERT_TRUE(test::waitUntil([&] { return picker->isScanFinished(); }));
    EXPECT_EQ(picker->selectedBundleIDs(), (QSet<QString>{"chromium.desktop"}));
    picker->onConfirm({"org.example.Notes.desktop", "chromium.desktop"});
    EXPECT_EQ(editor->appSelectionVC(), nullptr);
    EXPECT_EQ(tileNames(editor), (QStringList{"Notes", "Chromium"}));
    EXPECT_EQ(stored(), QStringList{"chromium.desktop"});
}

// The menu opens the editor over the main window: asked again while it is open, it brings that one
// forward instead of laying a second over it, whose older copy of the list would then be saved last. The
// page's toolbar, whose buttons lead to other pages, is away while the editor is there.
TEST_F(AllowListEditorTest, TheMenuOpensOneEditorAtATime)
{
    store({"chromium.desktop"}, true);
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    auto* toolbar = window.addToolBar(QStringLiteral("page"));
    toolbar->addAction(QStringLiteral("Shared files"));
    window.resize(426, 656);
    setMainWindow(&window);
    window.show();
    auto editors = [&window] {
        return window.centralWidget()->findChildren<AllowListManagementViewController*>();
    };
    ASSERT_TRUE(toolbar->isVisible());

    QPointer<AllowListManagementViewController> first = AllowListManagementViewController::showOnMainWindow();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return first->isLoaded(); }));
    EXPECT_EQ(AllowListManagementViewController::showOnMainWindow(), first.data());
    EXPECT_EQ(editors().size(), 1);
    EXPECT_FALSE(toolbar->isVisible());

    // Saved, it goes; the next request opens a fresh editor on the saved list.
    first->saveButton()->click();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(toolbar->isVisible());
    AllowListManagementViewController* second = AllowListManagementViewController::showOnMainWindow();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.data());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    ASSERT_TRUE(test::waitUntil([&] { return second->isLoaded(); }));
    EXPECT_EQ(editors().size(), 1);
    EXPECT_EQ(second->tempAllowBundleIDs(), QStringList{"chromium.desktop"});
    setMainWindow(nullptr);
}

class AppPickerTest : public AllowListEditorTest {
protected:
    AppSelectionViewController* openPicker(const QSet<QString>& already)
    {
        auto* picker = new AppSelectionViewController(&host);
        picker->setGeometry(host.rect());
        picker->alreadyAddedBundleIDs = already;
        picker->onConfirm = [this](const QStringList& ids) { confirmed = QSet<QString>(ids.begin(), ids.end()); };
        picker->onCancel = [this] { ++cancels; };
        picker->start();
        return picker;
    }
    static QStringList rows(AppSelectionViewController* picker)
    {
        QStringList names;
        for (const AppInfo& app : picker->filteredApps())
            names.push_back(app.name);
        return names;
    }
    std::optional<QSet<QString>> confirmed;
    int cancels = 0;
};

TEST_F(AppPickerTest, ConfirmBeforeTheScanReturnsWhatWasThereAndCloseReturnsNothing)
{
    auto* picker = openPicker({"chromium.desktop", "org.example.Gone.desktop"});
    picker->confirmButton()->click();
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(*confirmed, (QSet<QString>{"chromium.desktop", "org.example.Gone.desktop"}));
    picker->closeButton()->click();
    EXPECT_EQ(cancels, 1);
}

TEST_F(AppPickerTest, ChecksFollowTheSelectionAcrossSearches)
{
    auto* picker = openPicker({"chromium.desktop", "org.example.Gone.desktop"});
    picker->searchField()->setText("pa"); // typed before the list arrived
    ASSERT_TRUE(test::waitUntil([&] { return picker->isScanFinished(); }));
    EXPECT_EQ(rows(picker), (QStringList{"Chromium", "LibreOffice Writer", "Notes", "Paint"}));

    struct Row {
        QString text;
        QStringList shown;
    };
    const Row searches[] = {{"PA", {"Paint"}},
                            {"example", {}}, // ids are not searched
                            {"writer ", {}}, // the trailing blank counts
                            {"o", {"Chromium", "LibreOffice Writer", "Notes"}},
                            {"", {"Chromium", "LibreOffice Writer", "Notes", "Paint"}}};
    for (const Row& row : searches) {
        picker->searchField()->setText(row.text);
        EXPECT_EQ(rows(picker), row.shown) << row.text.toStdString();
        EXPECT_EQ(picker->tableView()->count(), row.shown.size());
    }

    picker->searchField()->setText("paint");
    picker->toggleSelection(0);
    picker->searchField()->setText("chrom");
    picker->toggleSelection(0); // unchecks Chromium
    picker->searchField()->clear();
    picker->toggleSelection(1);
    picker->toggleSelection(1); // twice: as before
    picker->confirmButton()->click();
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(*confirmed, (QSet<QString>{"org.example.Paint.desktop", "org.example.Gone.desktop"}));
    EXPECT_EQ(picker->tableView()->selectedItems().size(), 0);
}

} // namespace
} // namespace lc

namespace lc {
namespace {

// Pictures of the editor and the picker (build/test-screenshots), and texts that fit their places.
TEST_F(AppPickerTest, EditorAndPickerTextsFitAndPicturesAreSaved)
{
    store({"chromium.desktop", "libreoffice-writer.desktop", "org.example.Gone.desktop", "org.example.Notes.desktop"}, true);
    host.show();
    auto* editor = open();
    editor->show();
    test::pump(50);
    QDir().mkpath(LC_BINARY_DIR "/test-screenshots");
    EXPECT_TRUE(editor->grab().save(LC_BINARY_DIR "/test-screenshots/allowlist-editor.png"));
    EXPECT_LE(editor->saveButton()->sizeHint().width(), editor->saveButton()->width());
    for (int i = 1; i < static_cast<int>(editor->items().size()); ++i) {
        auto* tile = qobject_cast<AllowListAppCell*>(editor->tileWidget(i));
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->width(), AllowListManagementViewController::tileWidth(tile->parentWidget()->width()));
        EXPECT_LE(tile->appNameLabel()->geometry().right(), tile->width());
    }

    editor->showAppSelection();
    AppSelectionViewController* picker = editor->appSelectionVC();
    ASSERT_TRUE(test::waitUntil([&] { return picker->isScanFinished(); }));
    test::pump(50);
    EXPECT_TRUE(editor->grab().save(LC_BINARY_DIR "/test-screenshots/allowlist-picker.png"));
    EXPECT_LE(picker->confirmButton()->sizeHint().width(), picker->confirmButton()->width());
    EXPECT_EQ(picker->dialogView()->size(), AppSelectionViewController::kDialogSize);
    EXPECT_EQ(picker->dialogView()->geometry().center(), editor->rect().center());
}

// The editor and the picker on a small screen and from the keyboard. Tab goes from the switch to the add
// tile, each tile's remove button and Save; Space on the add tile opens the picker, where Tab goes round
// its close button, search field, list and Confirm; Space ticks the current row, Return adds the ticked
// rows and Escape closes the picker without a change.
TEST_F(AppPickerTest, LayoutOfTheEditorAndThePickerAndTheirKeys)
{
    store({"chromium.desktop", "org.example.Gone.desktop"}, true);
    host.resize(426, 560);
    host.show();
    auto* editor = open();
    editor->show();
    test::pump(50);
    auto* first = qobject_cast<AllowListAppCell*>(editor->tileWidget(1));
    auto* second = qobject_cast<AllowListAppCell*>(editor->tileWidget(2));
    ASSERT_TRUE(first && second);
    test::LayoutRules rules;
    rules.elided = {first->appNameLabel(), second->appNameLabel()};
    EXPECT_TRUE(test::goodLayout(&host, QStringLiteral("allowlist-editor"), rules));

    editor->managementToggle()->setFocus(Qt::TabFocusReason);
    const QList<QWidget*> visited = test::tabThrough(&host, 4);
    EXPECT_EQ(visited, (QList<QWidget*>{editor->tileWidget(0), first->cancelButton(), second->cancelButton(),
                                        editor->saveButton()}));
    EXPECT_TRUE(test::inReadingOrder(QList<QWidget*>{editor->managementToggle()} + visited));
    for (QWidget* control : {static_cast<QWidget*>(editor->managementToggle()), editor->tileWidget(0),
                             static_cast<QWidget*>(first->cancelButton()), static_cast<QWidget*>(editor->saveButton())})
        EXPECT_TRUE(test::showsFocus(control)) << control->metaObject()->className();
    EXPECT_FALSE(first->cancelButton()->toolTip().isEmpty());

    for (const Qt::Key answer : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(answer == Qt::Key_Escape ? "Escape" : "Return");
        editor->tileWidget(0)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(editor->tileWidget(0), Qt::Key_Space);
        AppSelectionViewController* picker = editor->appSelectionVC();
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return picker->isScanFinished(); }));
        test::pump(50);
        EXPECT_EQ(QApplication::focusWidget(), picker->searchField());
        EXPECT_TRUE(test::goodLayout(picker, QStringLiteral("allowlist-picker")));
        picker->closeButton()->setFocus(Qt::TabFocusReason);
        const QList<QWidget*> round = test::tabThrough(&host, 4);
        EXPECT_EQ(round, (QList<QWidget*>{picker->searchField(), picker->tableView(), picker->confirmButton(),
                                          picker->closeButton()}));
        EXPECT_TRUE(test::inReadingOrder(QList<QWidget*>{picker->closeButton()} + round.mid(0, 3)));
        for (QWidget* control : {static_cast<QWidget*>(picker->closeButton()), static_cast<QWidget*>(picker->tableView())})
            EXPECT_TRUE(test::showsFocus(control)) << control->metaObject()->className();
        EXPECT_FALSE(picker->closeButton()->toolTip().isEmpty());

        // The list starts on Chromium (ticked): Down, Down to Notes, Space ticks it.
        picker->tableView()->setFocus(Qt::TabFocusReason);
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Space})
            QTest::keyClick(picker->tableView(), key);
        EXPECT_TRUE(picker->selectedBundleIDs().contains("org.example.Notes.desktop"));
        QTest::keyClick(picker->tableView(), answer);
        ASSERT_TRUE(test::waitUntil([&] { return editor->appSelectionVC() == nullptr; }));
    }
    EXPECT_EQ(cancels, 0); // the editor's own picker answers the editor
    QStringList names = tileNames(editor);
    names.sort();
    EXPECT_EQ(names, (QStringList{"Chromium", "Gone?", "Notes"}));
    EXPECT_EQ(QApplication::focusWidget(), editor->tileWidget(0));
}

} // namespace
// On a Wayland desktop (the portal back end) the list cannot hide anything, and the editor says where it
// applies; where windows can be hidden it describes the list.
TEST_F(AllowListEditorTest, TheDescriptionSaysWhereTheListApplies)
{
    const struct {
        std::shared_ptr<ScreenSource> source;
        const char* key;
    } rows[] = {
        {std::make_shared<PortalScreenSource>(), "AllowListOnlyOnX11"},
        {std::make_shared<FakeScreenSource>(), "AllowListDescription"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        ScreenRecorder::setSessionSource(row.source);
        host.show();
        auto* editor = open();
        editor->show();
        test::pump(50);
        QDir().mkpath(LC_BINARY_DIR "/test-screenshots");
        EXPECT_EQ(editor->descriptionLabel()->text(), Localization::localized(QString::fromLatin1(row.key)));
        EXPECT_FALSE(editor->descriptionLabel()->text().isEmpty());
        // The whole text fits the row.
        EXPECT_LE(editor->descriptionLabel()->heightForWidth(editor->descriptionLabel()->width()),
                  editor->descriptionLabel()->height());
        EXPECT_TRUE(editor->grab().save(LC_BINARY_DIR "/test-screenshots/allowlist-" + QString::fromLatin1(row.key) + ".png"));
        delete editor;
    }
    ScreenRecorder::setSessionSource(nullptr);
}

// Whole-screen casting on a desktop that shares screens whole, with the list on: the sheet says every
// application will be visible, and only its confirm button lets the cast go on.
TEST_F(AllowListEditorTest, WholeScreenCastingOnWaylandWaitsForTheWarning)
{
    const PortalScreenSource portal;
    const FakeScreenSource x11;
    store({"org.example.Paint.desktop"}, true);
    EXPECT_TRUE(WholeScreenWarning::isNeeded(portal));
    EXPECT_FALSE(WholeScreenWarning::isNeeded(x11));
    store({"org.example.Paint.desktop"}, false);
    EXPECT_FALSE(WholeScreenWarning::isNeeded(portal));
    store({"org.example.Paint.desktop"}, true);

    for (const bool confirm : {true, false}) {
        std::optional<bool> answer;
        AlertSheet* sheet = WholeScreenWarning::make([&](bool goOn) { answer = goOn; });
        sheet->show();
        test::pump(50);
        EXPECT_EQ(sheet->alertTitleText()->toPlainText(), Localization::localized(QStringLiteral("AllowListWholeScreenTitle")));
        EXPECT_TRUE(sheet->descriptionText()->toPlainText().contains("Every application on the screen will be visible"));
        if (confirm) {
            QDir().mkpath(LC_BINARY_DIR "/test-screenshots");
            EXPECT_TRUE(sheet->grab().save(LC_BINARY_DIR "/test-screenshots/allowlist-whole-screen-warning.png"));
            sheet->didConfirmClick();
        } else {
            sheet->didCancelClick();
        }
        ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, confirm);
        delete sheet;
    }
}

} // namespace lc
