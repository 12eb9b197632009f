// The home window after a real admission by a fake board on loopback: what it shows, the board's
// messages that dim and restore its buttons, the close wait, the board's requests and their sheets.

#include "HomeWindowFixture.h"
#include "KeyboardCheck.h"
#include "LayoutCheck.h"

#include "app/core/Localization.h"
#include "app/home/HomeTutorialView.h"
#include "app/ui/BusyIndicator.h"
#include "app/ui/PaddingButton.h"
#include "platform/capture/ScreenSource.h"

#include <QApplication>
#include <QThread>
#include <QJsonArray>

#include <QComboBox>
#include <QPushButton>
#include <QTextEdit>
#include <QToolBar>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace lc {
namespace {

using namespace std::chrono_literals;
using test::boardTitle;

class HomeWindowTest : public test::HomeWindowFixture {
protected:
    bool categoryButtonsEnabled(bool enabled) const
    {
        for (HomeButton* button : home()->homeView()->categoryButtons())
            if (button->isEnabled() != enabled)
                return false;
        return true;
    }
};

TEST_F(HomeWindowTest, AdmissionShowsToolbarCategoriesAndTheBoard)
{
    boardA.script().hostInfoExtras = {{"isSupportByom", true}, {"isLandscape", true}};
    admitTo(boardA, kBoardA);
    HomeViewController* page = home();
    HomeView* view = page->homeView();

    // The toolbar: favourite (the board has an id), BYOM (the board offers it), the switcher, shared
    // files and main control.
    ASSERT_TRUE(test::waitUntil([&] { return page->homePopupButton()->currentText() == boardTitle("Board A", kBoardA); }));
    EXPECT_TRUE(page->favoriteButton()->isVisible());
    ASSERT_TRUE(test::waitUntil([&] { return page->byomButton()->isVisible(); }));
    EXPECT_TRUE(page->shareMediaButton()->isVisible());
    EXPECT_TRUE(page->mainControlButton()->isVisible());
    EXPECT_FALSE(page->mainControlButton()->isChecked());
    for (HomeButton* button : view->categoryButtons()) {
        EXPECT_TRUE(button->isVisible()) << button->objectName().toStdString();
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        EXPECT_FALSE(button->isChecked()) << button->objectName().toStdString();
    }
    EXPECT_EQ(view->screenButton()->titleText(), Localization::localized(QStringLiteral("HomeMirrorButtonTitle")));
    EXPECT_FALSE(view->doNotDisturbView()->isVisible());
    EXPECT_TRUE(view->disconnectButton()->isVisible());
    // Nothing overlaps: the body starts under the toolbar and ends inside the window.
    const QRect body(view->mapTo(window.get(), QPoint(0, 0)), view->size());
    EXPECT_GE(body.top(), page->toolbar()->geometry().bottom());
    EXPECT_LE(view->disconnectButton()->geometry().bottom(), view->height());
    save(QStringLiteral("home-window-landscape.png"));

    // The switcher fills from the beacon; both boards are offered, the current one selected.
    fillSwitcher();
    EXPECT_EQ(page->homePopupButton()->count(), 2);
    EXPECT_EQ(page->homePopupButton()->currentText(), boardTitle("Board A", kBoardA));

    // The board makes this computer the moderator: the toolbar says so.
    boardA.sendJson({{"type", "hostController"}, {"cmd", "transfer"}, {"action", "approve"},
                     {"data", QJsonObject{{"list", QJsonArray{}}}}});
    ASSERT_TRUE(test::waitUntil([&] { return page->mainControlButton()->isChecked(); }));
    save(QStringLiteral("home-window-moderator.png"));
}

// A toolbar button opens a page in place of the home page; the page's toolbar goes with it, and refreshes
// queued around the switch (the BYOM button refreshes right after opening its page) find the buttons gone.
TEST_F(HomeWindowTest, RefreshesQueuedAroundAPageSwitchFindTheToolbarGone)
{
    boardA.script().hostInfoExtras = {{"isSupportByom", true}};
    admitTo(boardA, kBoardA);
    windows.pages = true;
    HomeViewController::environment().isBYOMCameraRunning = [] { return true; };
    struct Case {
        const char* page;
        void (HomeViewController::*open)();
    };
    const Case cases[] = {
        {"byomPage", &HomeViewController::didBYOMClick},
        {"shareMediaPage", &HomeViewController::didShareMediaClick},
        {"mainControlPage", &HomeViewController::didMainControlClick},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.page);
        if (!home())
            window->setCentralWidget(new HomeViewController);
        ASSERT_TRUE(test::waitUntil([&] { return home()->toolbar() && home()->toolbar()->isVisible(); }));
        ASSERT_TRUE(test::waitUntil([&] { return home()->byomButton()->isVisible(); }));
        QPointer<HomeViewController> page = home();
        (page->*testCase.open)();
        // Queued after the switch: runs once the page has left the window, before it is deleted.
        MainQueue::async(page, [page] {
            page->updateBYOMButton();
            page->updateFavoriteButton();
            page->updateMainControlButton();
            page->updateShareMediaButton();
        });
        settle();
        settle();
        ASSERT_NE(window->centralWidget(), nullptr);
        EXPECT_EQ(window->centralWidget()->objectName(), QString::fromLatin1(testCase.page));
        EXPECT_EQ(window->findChild<QToolBar*>(QStringLiteral("homeToolBar")), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(page.isNull());
    }
}

// The toolbar's camera and microphone button asks the board and says so, greyed and spinning, until the
// board answers; then it is ready again.
TEST_F(HomeWindowTest, TheBYOMButtonWaitsForTheBoardsAnswer)
{
    boardA.script().hostInfoExtras = {{"isSupportByom", true}};
    admitTo(boardA, kBoardA);
    HomeViewController::environment().isBYOMCameraRunning = [] { return false; };
    HomeViewController::environment().isBYOMAudioRunning = [] { return false; };
    ASSERT_TRUE(test::waitUntil([&] { return home()->byomButton()->isVisible() && home()->byomButton()->isEnabled(); }));
    QAbstractButton* button = home()->byomButton();
    const QString idleTip = button->toolTip();
    EXPECT_FALSE(isBusy(button));
    click(button);
    ASSERT_TRUE(test::waitUntil([&] {
        const auto sent = boardA.messages(QStringLiteral("byom"));
        return !sent.empty() && sent.back().value("action").toString() == QLatin1String("start");
    }));
    ASSERT_TRUE(test::waitUntil([&] { return isBusy(button) && !button->isEnabled(); }));
    EXPECT_NE(button->toolTip(), idleTip);
    boardA.sendJson({{"type", "byom"}, {"action", "deny"}});
    ASSERT_TRUE(test::waitUntil([&] { return !isBusy(button) && button->isEnabled(); }));
    EXPECT_EQ(button->toolTip(), idleTip);
    if (AlertSheet* refusal = alert())
        refusal->close();
}

TEST_F(HomeWindowTest, PortraitBoardWithTheTutorial)
{
    HomeManger::shared().storage().remove(QString::fromLatin1(settings::kIsHomeTutorialVersion));
    boardA.script().hostInfoExtras = {{"isLandscape", false}, {"isSupportShareMedia", false}};
    admitTo(boardA, kBoardA);
    EXPECT_FALSE(HomeManger::shared().isLandscape);
    HomeTutorialView* tutorial = home()->tutorialView();
    ASSERT_TRUE(test::waitUntil([&] { return tutorial->isVisible(); }));
    EXPECT_EQ(tutorial->geometry(), window->rect());
    save(QStringLiteral("home-tutorial.png"));
    // A click on one of its texts dismisses it like a click on the picture, once for this version.
    QTest::mouseClick(tutorial->hostDescriptionText(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(test::waitUntil([&] { return !tutorial->isVisible(); }));
    EXPECT_EQ(HomeManger::shared().isHomeTutorialVersion(), QString::fromLatin1(HomeManger::HomeTutorialVersion));
    EXPECT_FALSE(home()->shareMediaButton()->isVisible());
    save(QStringLiteral("home-window-portrait.png"));
}

TEST_F(HomeWindowTest, DoNotDisturbAndSynchronizeFromTheBoardDimAndRestore)
{
    admitTo(boardA, kBoardA);
    HomeView* view = home()->homeView();
    boardA.sendJson({{"type", "doNotDisturb"}, {"cmd", "status"}, {"action", true}});
    ASSERT_TRUE(test::waitUntil([&] { return view->doNotDisturbView()->isVisible(); }));
    for (HomeButton* button : std::initializer_list<HomeButton*>{view->cameraButton(), view->imageButton(),
                                                             view->screenButton(), view->videoButton()})
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    // The board's screen can still be viewed.
    EXPECT_TRUE(view->ifpButton()->isEnabled());
    EXPECT_DOUBLE_EQ(buttonOpacity(view->cameraButton()), 0.3);
    EXPECT_DOUBLE_EQ(buttonOpacity(view->ifpButton()), 1.0);
    save(QStringLiteral("home-window-do-not-disturb.png"));

    boardA.sendJson({{"type", "doNotDisturb"}, {"cmd", "status"}, {"action", false}});
    ASSERT_TRUE(test::waitUntil([&] { return !view->doNotDisturbView()->isVisible(); }));
    EXPECT_TRUE(categoryButtonsEnabled(true));

    // The moderator is not held back by do-not-disturb.
    HomeManger::shared().isHost = true;
    boardA.sendJson({{"type", "doNotDisturb"}, {"cmd", "status"}, {"action", true}});
    ASSERT_TRUE(test::waitUntil([&] { return HomeManger::shared().isDoNotDisturbEnable; }));
    settle();
    settle();
    EXPECT_FALSE(view->doNotDisturbView()->isVisible());
    EXPECT_TRUE(categoryButtonsEnabled(true));
    HomeManger::shared().isHost = false;

    // The board view closes when the board withdraws the synchronize permission.
    boardA.sendJson({{"type", "doNotDisturb"}, {"cmd", "status"}, {"action", false}});
    ASSERT_TRUE(test::waitUntil([&] { return !HomeManger::shared().isDoNotDisturbEnable && categoryButtonsEnabled(true); }));
    windows.available[FeatureCategory::IFP] = true;
    click(view->ifpButton());
    ASSERT_TRUE(test::waitUntil([&] { return view->ifpButton()->isChecked(); }));
    EXPECT_EQ(HomeManger::shared().activeFeature, FeatureCategory::IFP);
    // Opening the board view asks the board for its screen once.
    ASSERT_TRUE(test::waitUntil([&] { return boardA.messages(QStringLiteral("startCall")).size() == 1; }));
    EXPECT_EQ(boardA.messages(QStringLiteral("startCall")).front().value("direction").toString(), QStringLiteral("down"));
    // The board view never blocks the other categories.
    EXPECT_TRUE(categoryButtonsEnabled(true));
    boardA.sendJson({{"type", "synchronize"}, {"cmd", "permission"}, {"action", false}});
    ASSERT_TRUE(test::waitUntil([&] { return alertShowing(RequestType::alert); }));
    EXPECT_EQ(alert()->descriptionText()->toPlainText(),
              Localization::localized(QStringLiteral("SynchronizePermissionCloseDescription")));
    EXPECT_EQ(HomeManger::shared().activeFeature, FeatureCategory::none);
    ASSERT_TRUE(test::waitUntil([&] { return !view->ifpButton()->isChecked(); }));
}

TEST_F(HomeWindowTest, CloseWaitEndsOnTheBoardsCloseOrAfterTenSeconds)
{
    admitTo(boardA, kBoardA);
    HomeView* view = home()->homeView();
    HomeManger& store = HomeManger::shared();
    // A feature whose window is not in this build says so and leaves nothing waiting.
    click(view->cameraButton());
    ASSERT_TRUE(test::waitUntil([&] { return alertShowing(RequestType::alert); }));
    EXPECT_EQ(alert()->descriptionText()->toPlainText(),
              Localization::localized(QString::fromLatin1(HomeViewController::kNotAvailableKey)));
    EXPECT_EQ(store.activeFeature, FeatureCategory::none);
    EXPECT_EQ(store.lastFeature, FeatureCategory::camera);
    EXPECT_FALSE(store.needWaitReady);
    ASSERT_TRUE(test::waitUntil([&] { return categoryButtonsEnabled(true); }));
    click(alert()->cancelButton());
    ASSERT_TRUE(test::waitUntil([&] { return alert() == nullptr; }));

    // The camera window exists: while it streams, any click waits for the board's close.
    windows.available[FeatureCategory::camera] = true;
    click(view->cameraButton());
    ASSERT_TRUE(test::waitUntil([&] { return store.activeFeature == FeatureCategory::camera; }));
    EXPECT_TRUE(store.needWaitReady);
    ASSERT_TRUE(test::waitUntil([&] { return categoryButtonsEnabled(false); }));
    // The camera window reports its media up.
    store.needWaitReady = false;
    ASSERT_TRUE(test::waitUntil([&] { return categoryButtonsEnabled(true); }));

    click(view->imageButton());
    ASSERT_TRUE(test::waitUntil([&] { return bool(store.needWaitClose); }));
    ASSERT_TRUE(test::waitUntil([&] { return categoryButtonsEnabled(false); }));
    // The button clicked says that it is working while the grey buttons wait; the others do not.
    ASSERT_TRUE(test::waitUntil([&] { return isBusy(view->imageButton()); }));
    for (HomeButton* other : view->categoryButtons())
        EXPECT_EQ(isBusy(other), other == view->imageButton()) << other->objectName().toStdString();
    // Clicks are dropped while the wait lasts.
    const std::size_t asked = windows.asked.size();
    click(view->videoButton());
    settle();
    EXPECT_EQ(windows.asked.size(), asked);
    EXPECT_EQ(store.activeFeature, FeatureCategory::none);
    // The board's "webrtc" close ends the wait and stops the timer.
    boardA.sendJson({{"type", "webrtc"}, {"cmd", "close"}});
    ASSERT_TRUE(test::waitUntil([&] { return !store.needWaitClose; }));
    EXPECT_FALSE(store.timeoutTimer);
    ASSERT_TRUE(test::waitUntil([&] { return categoryButtonsEnabled(true); }));
    EXPECT_FALSE(isBusy(view->imageButton()));
    while (alert()) {
        click(alert()->cancelButton());
        ASSERT_TRUE(test::waitUntil([&] { return alert() == nullptr; }));
    }

    // Without the board's answer the wait ends after ten seconds.
    click(view->cameraButton());
    ASSERT_TRUE(test::waitUntil([&] { return store.activeFeature == FeatureCategory::camera; }));
    store.needWaitReady = false;
    ASSERT_TRUE(test::waitUntil([&] { return categoryButtonsEnabled(true); }));
    click(view->screenButton());
    ASSERT_TRUE(test::waitUntil([&] { return bool(store.needWaitClose); }));
    clock.clock.advance(HomeManger::kWebRTCCloseTimeout - 1ms);
    EXPECT_TRUE(store.needWaitClose);
    // The Screen button says it is working while the chooser is being made, and no longer once it is.
    bool busyWhileMade = false;
    windows.whileChooserIsMade = [&] { busyWhileMade = isBusy(view->screenButton()); };
    clock.clock.advance(1ms);
    EXPECT_FALSE(store.needWaitClose);
    // No content chooser yet: the screen feature ends and says so.
    ASSERT_TRUE(test::waitUntil([&] { return windows.chooserRequests == 1; }));
    EXPECT_TRUE(busyWhileMade);
    EXPECT_FALSE(isBusy(view->screenButton()));
    EXPECT_EQ(store.activeFeature, FeatureCategory::none);
    EXPECT_FALSE(store.needWaitReady);
    ASSERT_TRUE(test::waitUntil([&] { return categoryButtonsEnabled(true); }));
}

// Listing cameras can take seconds (a first start of the device monitor): the camera click looks away
// from the main thread, the page stays live meanwhile, and a click on another category wins.
TEST_F(HomeWindowTest, CameraClickLooksForCamerasAwayFromTheMainThread)
{
    admitTo(boardA, kBoardA);
    HomeView* view = home()->homeView();
    HomeManger& store = HomeManger::shared();
    windows.available[FeatureCategory::camera] = true;
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    std::atomic<int> lookups{0};
    std::atomic<bool> onMainThread{false};
    HomeViewController::environment().hasCamera = [&] {
        onMainThread = QThread::currentThread() == qApp->thread();
        ++lookups;
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return open; });
        return true;
    };
    const auto release = [&] {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        released.notify_all();
    };

    click(view->cameraButton());
    ASSERT_TRUE(test::waitUntil([&] { return lookups == 1; }));
    EXPECT_FALSE(onMainThread);
    // The page answers while the lookup lasts: the image click is carried out, and it wins.
    click(view->imageButton());
    ASSERT_TRUE(test::waitUntil([&] { return store.lastFeature == FeatureCategory::image; }));
    release();
    settle();
    EXPECT_NE(store.activeFeature, FeatureCategory::camera);

    // Alone, the click opens the camera window once the lookup found one.
    ASSERT_TRUE(test::waitUntil([&] { return categoryButtonsEnabled(true) && store.activeFeature == FeatureCategory::none; }));
    click(view->cameraButton());
    ASSERT_TRUE(test::waitUntil([&] { return store.activeFeature == FeatureCategory::camera; }));
    EXPECT_EQ(lookups, 2);
    store.needWaitReady = false;
}

TEST_F(HomeWindowTest, BoardRequestsAreAnsweredThroughTheirSheets)
{
    admitTo(boardA, kBoardA);
    boardA.sendJson({{"type", "hostController"}, {"cmd", "transfer"}, {"action", "request"}, {"name", "Tablet"},
                     {"ip", "10.0.0.9"}, {"uid", "u-t"}});
    ASSERT_TRUE(test::waitUntil([&] { return alertShowing(RequestType::hostControl); }));
    settle();
    EXPECT_TRUE(alert()->grab().save(QStringLiteral(LC_BINARY_DIR "/home-host-control-request.png")));
    HomeManger::shared().isHost = true;
    click(alert()->confirmButton());
    ASSERT_TRUE(test::waitUntil([&] { return boardA.messages(QStringLiteral("hostController")).size() == 1; }));
    const QJsonObject approve = boardA.messages(QStringLiteral("hostController")).front();
    EXPECT_EQ(approve.value("action").toString(), QStringLiteral("approve"));
    EXPECT_EQ(approve.value("name").toString(), QStringLiteral("Tablet"));
    EXPECT_EQ(approve.value("uid").toString(), QStringLiteral("u-t"));
    EXPECT_FALSE(HomeManger::shared().isHost);

    boardA.sendJson({{"type", "castRequest"}, {"cmd", "request"}, {"name", "Phone"}, {"ip", "10.0.0.7"},
                     {"uid", "u-p"}, {"url", ""}, {"category", "screen"}});
    ASSERT_TRUE(test::waitUntil([&] { return alertShowing(RequestType::cast); }));
    click(alert()->cancelButton());
    ASSERT_TRUE(test::waitUntil([&] { return boardA.messages(QStringLiteral("castRequest")).size() == 1; }));
    const QJsonObject deny = boardA.messages(QStringLiteral("castRequest")).front();
    EXPECT_EQ(deny.value("cmd").toString(), QStringLiteral("response"));
    EXPECT_EQ(deny.value("action").toString(), QStringLiteral("deny"));
    EXPECT_EQ(deny.value("name").toString(), QStringLiteral("Phone"));

    // A request the board withdraws sends nothing.
    boardA.sendJson({{"type", "hostController"}, {"cmd", "transfer"}, {"action", "request"}, {"name", "Tablet"},
                     {"ip", "10.0.0.9"}, {"uid", "u-t"}});
    ASSERT_TRUE(test::waitUntil([&] { return alertShowing(RequestType::hostControl); }));
    boardA.sendJson({{"type", "hostController"}, {"cmd", "transfer"}, {"action", "cancel"}});
    ASSERT_TRUE(test::waitUntil([&] { return alert() == nullptr; }));
    settle();
    EXPECT_EQ(boardA.messages(QStringLiteral("hostController")).size(), 1u);

    // The board's refusal of its camera and microphone names the user who refused.
    boardA.sendJson({{"type", "byom"}, {"action", "deny"}, {"userName", "Ms Teacher"}});
    ASSERT_TRUE(test::waitUntil([&] { return alertShowing(RequestType::alert); }));
    EXPECT_EQ(alert()->descriptionText()->toPlainText(),
              Localization::localized(QStringLiteral("BYOMHostDenyDescription")).arg(QStringLiteral("Ms Teacher")));
    EXPECT_TRUE(alert()->descriptionText()->toPlainText().startsWith(QStringLiteral("Ms Teacher ")));
    settle();
    EXPECT_TRUE(alert()->grab().save(QStringLiteral(LC_BINARY_DIR "/home-byom-deny.png")));
    click(alert()->cancelButton());
    ASSERT_TRUE(test::waitUntil([&] { return alert() == nullptr; }));
}

// The annotation question and the lost-download notice come from the channel through the shell's sheets.
TEST_F(HomeWindowTest, AnnotationsAndAWithdrawnShareReachTheUserThroughTheApplicationSheets)
{
    admitTo(boardA, kBoardA);
    boardA.sendJson({{"type", "annotation"}, {"exist", true}});
    ASSERT_TRUE(test::waitUntil([&] { return alertShowing(RequestType::clearAnnotation); }));
    EXPECT_EQ(alert()->descriptionText()->toPlainText(), Localization::localized(QStringLiteral("ClearAnnotationDescription")));
    click(alert()->confirmButton());
    ASSERT_TRUE(test::waitUntil([&] { return boardA.messages(QStringLiteral("clearAnnotation")).size() == 1; }));
    EXPECT_EQ(boardA.messages(QStringLiteral("clearAnnotation")).front().value("action").toString(), QStringLiteral("all"));
    ASSERT_TRUE(test::waitUntil([&] { return alert() == nullptr; }));

    // The board stops sharing while a download runs: the download ends and the user is told.
    HomeManger::shared().isDownloading = true;
    boardA.sendJson({{"type", "shareMedia"}, {"cmd", "disable"}});
    ASSERT_TRUE(test::waitUntil([&] { return alertShowing(RequestType::downloadMediaFailed); }));
    EXPECT_EQ(alert()->descriptionText()->toPlainText(), Localization::localized(QStringLiteral("ShareMediaDownloadFailed")));
    EXPECT_FALSE(HomeManger::shared().isDownloading);
    click(alert()->cancelButton());
    ASSERT_TRUE(test::waitUntil([&] { return alert() == nullptr; }));
    EXPECT_NE(home(), nullptr);
    EXPECT_TRUE(SocketManager::shared().isSocketConnected());
}

// The remembered display is looked up among the monitors of the X server (RandR), and the screen cast
// is asked for with that monitor as its content.
TEST_F(HomeWindowTest, RememberedDisplayIsFoundAmongTheRealMonitorsX11)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server";
    qputenv("LC_SCREEN_SOURCE", "x11");
    std::shared_ptr<ScreenSource> source = ScreenSource::create();
    qunsetenv("LC_SCREEN_SOURCE");
    ASSERT_EQ(source->backendName(), QStringLiteral("x11"));
    std::optional<ShareableContent> content;
    bool listed = false;
    source->getShareableContent(false, true, [&](std::optional<ShareableContent> result, const CaptureError&) {
        content = std::move(result);
        listed = true;
    });
    ASSERT_TRUE(test::waitUntil([&] { return listed; }));
    ASSERT_TRUE(content && !content->displays.empty());
    const CaptureDisplay monitor = content->displays.back();
    HomeViewController::environment().screenSource = [source] { return source; };
    UserDefaults& storage = HomeManger::shared().storage();
    storage.set(QString::fromLatin1(settings::kIsRememberScreenEnabled), true);
    storage.set(QString::fromLatin1(settings::kRememberedDisplayID), static_cast<qint64>(monitor.displayID));
    windows.available[FeatureCategory::screen] = true;

    admitTo(boardA, kBoardA);
    click(home()->homeView()->screenButton());
    // The displays are listed on the capture's own thread: under valgrind that takes many seconds.
    ASSERT_TRUE(test::waitUntil([&] { return !windows.asked.empty(); }, 120000));
    EXPECT_EQ(windows.asked.back(), FeatureCategory::screen);
    const HomeManger& store = HomeManger::shared();
    ASSERT_TRUE(store.currentMirrorContent.has_value());
    EXPECT_EQ(store.currentMirrorContent->id(), monitor.displayID);
    EXPECT_EQ(store.currentMirrorContent->name(), monitor.name);
    EXPECT_EQ(store.activeFeature, FeatureCategory::screen);
    EXPECT_EQ(home()->homeView()->screenButton()->titleText(),
              Localization::localized(QStringLiteral("HomeMirroringButtonTitle")));
    EXPECT_EQ(windows.chooserRequests, 0);
}

// A tutorial ended from the keyboard hands the keyboard to the page: the focus shows on one of its
// controls, and Tab goes on from there in reading order, each step visible.
TEST_F(HomeWindowTest, EscapeEndsTheTutorialAndTabGoesOnThroughThePage)
{
    HomeManger::shared().storage().remove(QString::fromLatin1(settings::kIsHomeTutorialVersion));
    boardA.script().hostInfoExtras = {{"isSupportByom", true}, {"isLandscape", true}};
    admitTo(boardA, kBoardA);
    HomeTutorialView* tutorial = home()->tutorialView();
    ASSERT_TRUE(test::waitUntil([&] { return tutorial->isVisible(); }));
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == tutorial; }));
    QTest::keyClick(tutorial, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !tutorial->isVisible(); }));
    settle();
    EXPECT_TRUE(test::focusIsSeenIn(window.get()));
    QWidget* start = QApplication::focusWidget();
    EXPECT_EQ(start, home()->homeView()->screenButton());
    const QList<QWidget*> visited = test::tabThrough(window.get(), 4);
    EXPECT_TRUE(test::inReadingOrder(QList<QWidget*>{start} + visited));
    for (QWidget* step : visited) {
        ASSERT_NE(step, nullptr);
        EXPECT_TRUE(step->isVisible()) << step->metaObject()->className();
        EXPECT_TRUE(test::showsFocus(step)) << step->metaObject()->className();
    }
}

// The home page, its tutorial and its disconnect question show every text whole and apart, on a small
// screen; the tutorial leaves out the hints of items the board does not offer.
TEST_F(HomeWindowTest, LayoutOfTheHomePageItsTutorialAndItsSheets)
{
    HomeManger::shared().storage().remove(QString::fromLatin1(settings::kIsHomeTutorialVersion));
    boardA.script().hostInfoExtras = {{"isSupportByom", false}, {"isLandscape", true}};
    admitTo(boardA, kBoardA);
    HomeTutorialView* tutorial = home()->tutorialView();
    ASSERT_TRUE(test::waitUntil([&] { return tutorial->isVisible(); }));
    ASSERT_TRUE(test::waitUntil([&] { return tutorial->favoriteDescriptionText()->isVisible(); }));
    settle();
    EXPECT_FALSE(tutorial->byomDescriptionText()->isVisible());
    EXPECT_TRUE(tutorial->hostDescriptionText()->isVisible());
    EXPECT_TRUE(test::goodLayout(window.get(), QStringLiteral("home-tutorial")));
    QTest::mouseClick(tutorial, Qt::LeftButton, {}, QPoint(5, 300));
    ASSERT_TRUE(test::waitUntil([&] { return !tutorial->isVisible(); }));
    fillSwitcher();
    EXPECT_TRUE(test::goodLayout(window.get(), QStringLiteral("home-window")));

    click(home()->homeView()->disconnectButton());
    ASSERT_TRUE(test::waitUntil([&] { return alertShowing(RequestType::disconnect); }));
    EXPECT_TRUE(test::goodLayout(alert(), QStringLiteral("home-disconnect-question")));
    click(alert()->cancelButton());
    ASSERT_TRUE(test::waitUntil([&] { return alert() == nullptr; }));

    boardA.sendJson({{"type", "doNotDisturb"}, {"cmd", "status"}, {"action", true}});
    ASSERT_TRUE(test::waitUntil([&] { return home()->homeView()->doNotDisturbView()->isVisible(); }));
    EXPECT_TRUE(test::goodLayout(window.get(), QStringLiteral("home-window-do-not-disturb")));
}

// Everything on the home page is reached with Tab in reading order, shows the focus, and works with
// Return or Space; the disconnect question answers Escape and Return.
TEST_F(HomeWindowTest, KeyboardOperatesTheHomePage)
{
    boardA.script().hostInfoExtras = {{"isSupportByom", true}, {"isLandscape", true}};
    admitTo(boardA, kBoardA);
    ASSERT_TRUE(test::waitUntil([&] { return home()->byomButton()->isVisible(); }));
    HomeView* view = home()->homeView();
    view->screenButton()->setFocus(Qt::OtherFocusReason);
    const QList<QWidget*> visited = test::tabThrough(window.get(), 5);
    EXPECT_EQ(visited, (QList<QWidget*>{view->ifpButton(), view->imageButton(), view->videoButton(),
                                        view->cameraButton(), view->disconnectButton()}));
    EXPECT_TRUE(test::inReadingOrder(QList<QWidget*>{view->screenButton()} + visited));
    // The toolbar comes before the page.
    home()->favoriteButton()->setFocus(Qt::OtherFocusReason);
    const QList<QWidget*> bar = test::tabThrough(window.get(), 4);
    EXPECT_EQ(bar, (QList<QWidget*>{home()->byomButton(), home()->homePopupButton(), home()->shareMediaButton(),
                                    home()->mainControlButton()}));
    for (QWidget* item : std::initializer_list<QWidget*>{view->videoButton(), view->disconnectButton(), home()->favoriteButton()})
        EXPECT_TRUE(test::showsFocus(item));
    for (QAbstractButton* item : {static_cast<QAbstractButton*>(home()->favoriteButton()),
                                  static_cast<QAbstractButton*>(home()->shareMediaButton())})
        EXPECT_FALSE(item->toolTip().isEmpty()) << item->objectName().toStdString();

    // Return on a focused category opens it as a click does.
    windows.available[FeatureCategory::camera] = true;
    view->cameraButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view->cameraButton(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([] { return HomeManger::shared().activeFeature == FeatureCategory::camera; }));
    HomeManger::shared().needWaitReady = false;
    ASSERT_TRUE(test::waitUntil([&] { return view->disconnectButton()->isEnabled(); }));

    view->disconnectButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view->disconnectButton(), Qt::Key_Space);
    ASSERT_TRUE(test::waitUntil([&] { return alertShowing(RequestType::disconnect); }));
    AlertSheet* question = alert();
    EXPECT_TRUE(question->confirmButton()->isDefault());
    QTest::keyClick(question, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return alert() == nullptr; }));
    EXPECT_NE(home(), nullptr);
    click(view->disconnectButton());
    ASSERT_TRUE(test::waitUntil([&] { return alertShowing(RequestType::disconnect); }));
    QTest::keyClick(alert(), Qt::Key_Return);
    ASSERT_TRUE(boardA.waitForLine(QStringLiteral("{\"cmd\":\"stop\",\"type\":\"connection\"}")));
    clock.clock.advance(HomeViewController::kFinishDisconnectDelay);
    ASSERT_TRUE(test::waitUntil([&] { return discovery() != nullptr; }));
}

} // namespace
} // namespace lc
