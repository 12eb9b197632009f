#include "UpdateFixture.h"

#include "KeyboardCheck.h"
#include "LayoutCheck.h"

#include "app/consent/MainMenu.h"
#include "app/consent/TermsViewController.h"
#include "app/core/AppNotifications.h"
#include "app/core/ConnectivityProbe.h"
#include "app/core/Localization.h"
#include "app/shell/ApplicationSheets.h"
#include "app/shell/ApplicationWiring.h"
#include "app/ui/PaddingButton.h"
#include "app/ui/ViewController.h"
#include "app/ui/WindowContent.h"
#include "app/update/DownloadSheet.h"
#include "app/update/OTACheckingSheet.h"
#include "app/update/OTASheet.h"
#include "app/update/UpdateCheck.h"
#include "platform/foundation/NotificationCenter.h"

#include <QAction>
#include <QCheckBox>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTextEdit>

using namespace lc;
using lc::test::LocalHttpService;
using lc::test::MarketAnswer;

namespace {

QString localized(const char* key)
{
    return Localization::localized(QString::fromLatin1(key));
}

class UpdateSheetsTest : public test::UpdateFixture {
protected:
    QString alert(const char* key) const { return QStringLiteral("alert 1 6 ") + localized(key); }
};

// A main window whose content records the sheets presented on it.
class RecordingContent : public ViewController {
public:
    void dismissViewController(QDialog* sheet) override { ended << sheet->objectName(); }
    QStringList ended;
};

} // namespace

TEST_F(UpdateSheetsTest, TheCheckingSheetGivesUpAfterThirtySeconds)
{
    test::ManualClockScope time;
    answer(MarketAnswer::none(), MarketAnswer::none(), true);
    QPointer<OTACheckingSheet> sheet = new OTACheckingSheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->show();
    HomeManger::shared().checkOTA(true);
    ASSERT_TRUE(test::waitUntil([this] { return gate.waiting() == 1; }));

    time.clock.advance(OTACheckingSheet::kTimeout - Duration(1));
    test::pump(0);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(events.isEmpty());

    // The time-out drops the worldwide query; the check still asks the second market and ends with its
    // own outcome after the time-out alert.
    time.clock.advance(Duration(1));
    ASSERT_TRUE(test::waitUntil([this] { return events.size() == 2; }, 30000));
    EXPECT_EQ(events, (QStringList{alert("ServerTimeoutDescription"), "no update"}));
    EXPECT_TRUE(sheet.isNull() || !sheet->isVisible());
    EXPECT_EQ(service.count("GET"), 2);
}

TEST_F(UpdateSheetsTest, TheCheckingSheetClosesWhenTheCheckEndsOrOnCancel)
{
    test::ManualClockScope time;
    for (const char* how : {notifications::kCloseAlertview, notifications::kCloseAllAlertview, "cancel"}) {
        SCOPED_TRACE(how);
        QPointer<OTACheckingSheet> sheet = new OTACheckingSheet;
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->show();
        EXPECT_TRUE(sheet->isTimeoutRunning());
        EXPECT_EQ(sheet->descriptionPlainText(), localized("OTACheckingTitle"));
        if (std::string(how) == "cancel")
            sheet->cancelButton()->click();
        else
            NotificationCenter::defaultCenter().post(QString::fromLatin1(how));
        ASSERT_TRUE(test::waitUntil([&sheet] { return sheet.isNull() || !sheet->isVisible(); }));
        // Nothing fires later.
        time.clock.advance(OTACheckingSheet::kTimeout * 2);
        test::pump(0);
        EXPECT_TRUE(events.isEmpty());
    }
}

TEST_F(UpdateSheetsTest, TheSkipBoxStoresTheOfferedVersion)
{
    HomeManger& home = HomeManger::shared();
    home.newVersion = 2010000;
    OTASheet sheet;
    EXPECT_EQ(sheet.checkBoxLabelPlainText(), localized("SkipOTADescription"));
    EXPECT_FALSE(sheet.checkBox()->isChecked());
    sheet.checkBox()->click();
    EXPECT_EQ(home.skipVersion(), 2010000);
    sheet.checkBox()->click();
    EXPECT_EQ(home.skipVersion(), 0);
    sheet.checkBox()->click();
    EXPECT_EQ(home.skipVersion(), 2010000);
    EXPECT_EQ(UserDefaults::standard().integerValue(QString::fromLatin1(settings::kSkipVersion)), 2010000);
}

TEST_F(UpdateSheetsTest, UpdateOpensTheDownloadAndLeaveOrTheClosingNotificationsOnlyClose)
{
    HomeManger::shared().newVersion = 2010000;
    struct Case {
        const char* how;
        QStringList events;
    };
    const Case cases[] = {
        {"update", {"download sheet"}},
        {"leave", {}},
        {notifications::kCloseAlertview, {}},
        {notifications::kCloseAllAlertview, {}},
        {notifications::kDismissAllAlertview, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        events.clear();
        QPointer<OTASheet> sheet = new OTASheet;
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->checkBox()->click();
        sheet->show();
        const std::string how = c.how;
        if (how == "update")
            sheet->confirmButton()->click();
        else if (how == "leave")
            sheet->cancelButton()->click();
        else
            NotificationCenter::defaultCenter().post(QString::fromLatin1(c.how));
        ASSERT_TRUE(test::waitUntil([&sheet] { return sheet.isNull() || !sheet->isVisible(); }));
        test::pump(0);
        EXPECT_EQ(events, c.events);
        // Only the box changes the skipped version.
        EXPECT_EQ(HomeManger::shared().skipVersion(), 2010000);
    }
}

TEST_F(UpdateSheetsTest, TheMenuItemChecksOffersAndDownloadsThroughTheApplicationsSheets)
{
    const std::string installer(50000, 'i');
    service.route("GET", "/check", LocalHttpService::Answer{200, "success", "text/plain"});
    service.route("GET", "/files/", LocalHttpService::Answer{200, installer, "application/octet-stream"});
    answer(MarketAnswer::offer("2010000", service.address().toStdString() + "/files/lumacaster2_2.1.0_amd64.deb", "2.1.0"),
           MarketAnswer::none());
    HomeManger::shared().storage().set(QString::fromLatin1(ConnectivityProbe::kAddressKey), service.address() + "/check");
    wireUpdates();
    UpdateEnvironment::shared().revealer = revealer;
    UpdateEnvironment::shared().terminate = [this] { events << "terminate"; };

    QMainWindow window;
    auto* content = new RecordingContent;
    content->setObjectName(QStringLiteral("content"));
    window.setCentralWidget(content);
    window.resize(426, 656);
    setMainWindow(&window);
    window.show();

    MainMenu::Environment menuEnvironment{[] { return false; }, [] { return true; },
                                          [] { UpdateCheck::checkForUpdateByUser(); }, [] {}, false, {}, {}};
    MainMenu menu(std::move(menuEnvironment));
    ASSERT_TRUE(menu.deviceSettingMenu()->actions().contains(menu.OTAMenuItem()));
    menu.OTAMenuItem()->trigger();

    // The checking sheet comes and goes, then the offer of the check the user asked for: no skip box.
    ASSERT_TRUE(test::waitUntil([&content] { return content->ended.contains("OTACheckingSheet"); }, 30000));
    OTASheet* offer = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        offer = qobject_cast<OTASheet*>(ViewController::attachedSheet(&window));
        return offer && offer->isVisible();
    }));
    EXPECT_TRUE(offer->checkBox()->isHidden());
    EXPECT_TRUE(offer->descriptionPlainText().contains("2.1.0"));
    EXPECT_EQ(offer->confirmButtonTopSpacing(), 24);

    offer->confirmButton()->click();
    ASSERT_TRUE(test::waitUntil([this] { return events.contains("terminate"); }, 30000));
    EXPECT_EQ(revealer->revealed.size(), 1);
    EXPECT_TRUE(content->ended.contains("DownloadSheet"));
    setMainWindow(nullptr);
}

TEST_F(UpdateSheetsTest, TheMenuItemSaysWhenNoUpdateServiceIsConfiguredOrTheNetworkIsDown)
{
    HomeManger::shared().storage().set(QString::fromLatin1(settings::kUpdateServiceURL), QString());
    UpdateCheck::checkForUpdateByUser();
    EXPECT_EQ(events, QStringList{alert(UpdateCheck::kNoUpdateServiceKey)});
    UpdateCheck::checkForUpdateAutomatically();
    test::pump(0);
    EXPECT_EQ(events.size(), 1);

    events.clear();
    HomeManger::shared().storage().set(QString::fromLatin1(settings::kUpdateServiceURL), service.address());
    HomeManger::shared().storage().set(QString::fromLatin1(ConnectivityProbe::kAddressKey),
                                       QStringLiteral("http://127.0.0.1:%1/check").arg(LocalHttpService::unusedPort()));
    UpdateCheck::checkForUpdateByUser();
    ASSERT_TRUE(test::waitUntil([this] { return !events.isEmpty(); }, 30000));
    EXPECT_EQ(events, QStringList{alert("CheckNetworkAvailableDescription")});
    EXPECT_EQ(service.count("GET"), 0);
}

TEST_F(UpdateSheetsTest, TheItemIsLeftOutWithoutAnUpdateCheck)
{
    MainMenu::Environment environment{[] { return false; }, [] { return true; }, nullptr, [] {}, false, {}, {}};
    MainMenu menu(std::move(environment));
    EXPECT_FALSE(menu.deviceSettingMenu()->actions().contains(menu.OTAMenuItem()));
}

// On first run the licence page is the window's content when the check that follows agreeing to it
// offers an update: the offer is shown over that page, and Leave takes it away.
TEST_F(UpdateSheetsTest, TheOfferIsShownOverAConsentPage)
{
    HomeManger::shared().newVersionName = QStringLiteral("2.1.0");
    HomeManger::shared().newVersion = 2010000;
    QMainWindow window;
    window.setCentralWidget(new TermsViewController(TermsType::firstCheckTermsOfService));
    setMainWindow(&window);
    window.show();

    applicationSheets().showOTASheet(false);
    OTASheet* offer = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        offer = qobject_cast<OTASheet*>(ViewController::attachedSheet(&window));
        return offer && offer->isVisible();
    }));
    EXPECT_TRUE(offer->descriptionPlainText().contains("2.1.0"));
    QPointer<OTASheet> shown = offer;
    offer->cancelButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return shown.isNull() || !shown->isVisible(); }));
    EXPECT_EQ(ViewController::attachedSheet(&window), nullptr);
    EXPECT_TRUE(events.isEmpty());
    setMainWindow(nullptr);
}

// The update sheets on a small screen, every text whole. The offer is read and answered from the keyboard:
// Tab goes from the skip box to Update to Leave, Space ticks the box, Return updates and Escape leaves;
// Escape cancels the check.
TEST_F(UpdateSheetsTest, LayoutOfTheUpdateSheetsAndTheirKeys)
{
    test::ManualClockScope time;
    HomeManger::shared().newVersionName = QStringLiteral("2.1.0");
    HomeManger::shared().newVersion = 2010000;
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    window.resize(426, 560);
    setMainWindow(&window);
    window.show();

    applicationSheets().showOTACheckingSheet();
    QPointer<OTACheckingSheet> checking;
    ASSERT_TRUE(test::waitUntil([&] {
        checking = qobject_cast<OTACheckingSheet*>(ViewController::attachedSheet(&window));
        return checking && checking->isVisible();
    }));
    test::pump(20);
    EXPECT_TRUE(test::goodLayout(checking, QStringLiteral("update-checking")));
    QTest::keyClick(checking, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&checking] { return checking.isNull() || !checking->isVisible(); }));
    for (const bool byItself : {true, false}) {
        SCOPED_TRACE(byItself ? "automatic check" : "asked for");
        events.clear();
        applicationSheets().showOTASheet(!byItself);
        OTASheet* offer = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            offer = qobject_cast<OTASheet*>(ViewController::attachedSheet(&window));
            return offer && offer->isVisible();
        }));
        test::pump(20);
        EXPECT_TRUE(test::goodLayout(offer, byItself ? QStringLiteral("update-offer") : QStringLiteral("update-offer-asked")));
        EXPECT_TRUE(offer->confirmButton()->isDefault());
        QPointer<OTASheet> shown = offer;
        if (byItself) {
            offer->checkBox()->setFocus(Qt::TabFocusReason);
            EXPECT_TRUE(test::showsFocus(offer->checkBox()));
            const QList<QWidget*> visited = test::tabThrough(offer, 2);
            EXPECT_EQ(visited, (QList<QWidget*>{offer->confirmButton(), offer->cancelButton()}));
            EXPECT_TRUE(test::inReadingOrder(QList<QWidget*>{offer->checkBox()} + visited));
            EXPECT_TRUE(test::showsFocus(offer->cancelButton()));
            offer->checkBox()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(offer->checkBox(), Qt::Key_Space);
            EXPECT_EQ(HomeManger::shared().skipVersion(), 2010000);
            QTest::keyClick(offer, Qt::Key_Escape);
            ASSERT_TRUE(test::waitUntil([&shown] { return shown.isNull() || !shown->isVisible(); }));
            EXPECT_TRUE(events.isEmpty());
        } else {
            EXPECT_TRUE(offer->checkBox()->isHidden());
            QTest::keyClick(offer, Qt::Key_Return);
            ASSERT_TRUE(test::waitUntil([&shown] { return shown.isNull() || !shown->isVisible(); }));
            ASSERT_TRUE(test::waitUntil([this] { return !events.isEmpty(); }));
            EXPECT_EQ(events, QStringList{"download sheet"});
        }
    }
    setMainWindow(nullptr);
}
