#include "app/consent/MainMenu.h"
#include "app/consent/TermsViewController.h"
#include "app/shell/AppDelegate.h"
#include "PlaceholderPage.h"
#include "app/core/AudioDriverFiles.h"
#include "app/core/HomeManger.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/network/PathMonitor.h"
#include "FreshProfile.h"
#include "TestUtil.h"

#include <QFileInfo>
#include <QMainWindow>

#include <gtest/gtest.h>

using namespace lc;

namespace {

class FakePathMonitor final : public PathMonitor {
public:
    explicit FakePathMonitor(std::vector<std::string>* calls) : calls_(calls) {}
    bool start(UpdateHandler onUpdate) override
    {
        calls_->push_back("monitor.start");
        handler = std::move(onUpdate);
        return true;
    }
    void stop() override
    {
        calls_->push_back("monitor.stop");
        handler = nullptr;
    }
    UpdateHandler handler;

private:
    std::vector<std::string>* calls_;
};

struct Recorder {
    std::vector<std::string> calls;
    FakePathMonitor* monitor = nullptr;
    std::vector<bool> autoReconnect;

    AppDelegate::Services services()
    {
        AppDelegate::Services s = AppDelegate::defaultServices();
        s.deviceUUID = [this] {
            calls.push_back("deviceUUID");
            return QStringLiteral("SESSION-ID");
        };
        s.setupLogging = [this] { calls.push_back("setupLogging"); };
        s.protectUserFiles = [this] { calls.push_back("protectUserFiles"); };
        s.firstLaunchCheck = [this] { calls.push_back("firstLaunchCheck"); };
        s.makePathMonitor = [this] {
            calls.push_back("makePathMonitor");
            auto made = std::make_unique<FakePathMonitor>(&calls);
            monitor = made.get();
            return made;
        };
        s.makeDiscoveryPage = [this]() -> QWidget* {
            calls.push_back("makeDiscoveryPage");
            return new test::PlaceholderPage;
        };
        s.startUpdateCheck = [this] { calls.push_back("startUpdateCheck"); };
        s.quitApplication = [this] { calls.push_back("quit"); };
        s.disconnectChannel = [this] { calls.push_back("disconnectChannel"); };
        s.setAutoReconnect = [this](bool on) { autoReconnect.push_back(on); };
        s.forgetBoardSession = [this] { calls.push_back("forgetBoardSession"); };
        s.stopMirror = [this] { calls.push_back("stopMirror"); };
        s.releaseSleepAssertion = [this] { calls.push_back("releaseSleepAssertion"); };
        s.isSocketConnected = [] { return false; };
        s.isCurrentUserAdmin = [] { return false; };
        return s;
    }
    bool called(const std::string& name) const { return std::find(calls.begin(), calls.end(), name) != calls.end(); }
};

class AppDelegateTest : public testing::Test {
protected:
    test::FreshProfile profile;

    static void storeVersions(const char* eula, const char* terms, const char* privacy)
    {
        UserDefaults& defaults = UserDefaults::standard();
        if (eula)
            defaults.set("isFirstCheckEulaVersion", eula);
        if (terms)
            defaults.set("isFirstCheckTermsOfServiceVersion", terms);
        if (privacy)
            defaults.set("isFirstCheckPrivacyPolicyVersion", privacy);
    }
};

int countPosts(const char* name, const std::function<void()>& during)
{
    int count = 0;
    Observations observations;
    observations.add(name, [&](const Notification&) { ++count; }, Delivery::PostingThread);
    during();
    return count;
}

} // namespace

TEST_F(AppDelegateTest, LaunchRunsItsStepsInOrder)
{
    Recorder recorder;
    AppDelegate delegate(recorder.services());
    delegate.applicationDidFinishLaunching();

    const std::vector<std::string> expected = {"deviceUUID", "setupLogging", "protectUserFiles",
                                               "firstLaunchCheck", "makePathMonitor", "monitor.start"};
    EXPECT_EQ(recorder.calls, expected);
    EXPECT_EQ(AppDelegate::sessionIdentifier(), "SESSION-ID");
    // The menu is installed on the window, and a fresh profile starts on the EULA.
    EXPECT_EQ(delegate.window()->menuBar(), delegate.mainMenu());
    auto* page = qobject_cast<TermsViewController*>(delegate.window()->centralWidget());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->termsType(), TermsType::firstCheckEULA);
    EXPECT_TRUE(delegate.window()->isVisible());
}

TEST_F(AppDelegateTest, FirstContentFollowsTheStoredVersions)
{
    struct Case {
        const char* eula;
        const char* terms;
        const char* privacy;
        std::optional<TermsType> page; // none: the discovery page
        bool probe;
    };
    const char* current = "v.20250902";
    const std::vector<Case> cases = {
        {nullptr, nullptr, nullptr, TermsType::firstCheckEULA, false},
        {"v.20240101", current, current, TermsType::firstCheckEULA, false},
        {current, nullptr, nullptr, TermsType::firstCheckTermsOfService, true},
        {current, "v.20990101", current, TermsType::firstCheckTermsOfService, true},
        {current, "", current, TermsType::firstCheckTermsOfService, true},
        {current, current, nullptr, TermsType::firstCheckPrivacyPolicy, true},
        {current, current, current, std::nullopt, true},
    };
    for (const Case& c : cases) {
        test::FreshProfile::clear();
        storeVersions(c.eula, c.terms, c.privacy);
        Recorder recorder;
        AppDelegate delegate(recorder.services());
        delegate.applicationDidFinishLaunching();
        QWidget* content = delegate.window()->centralWidget();
        auto* page = qobject_cast<TermsViewController*>(content);
        if (c.page) {
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->termsType(), *c.page);
        } else {
            EXPECT_NE(qobject_cast<test::PlaceholderPage*>(content), nullptr);
        }
        EXPECT_EQ(recorder.called("startUpdateCheck"), c.probe) << (c.eula ? c.eula : "none");
    }
}

TEST_F(AppDelegateTest, MainWindowHasAFixedSizeAroundItsContent)
{
    storeVersions("v.20250902", "v.20250902", "v.20250902");
    Recorder recorder;
    AppDelegate delegate(recorder.services());
    delegate.applicationDidFinishLaunching();
    QMainWindow* window = delegate.window();
    test::pump(50);
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->centralWidget()->size(), AppDelegate::kMainWindowSize);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST_F(AppDelegateTest, EveryPathUpdatePostsRefreshList)
{
    Recorder recorder;
    AppDelegate delegate(recorder.services());
    delegate.applicationDidFinishLaunching();
    ASSERT_NE(recorder.monitor, nullptr);
    const int posts = countPosts(AppDelegate::kRefreshListNotification, [&] {
        recorder.monitor->handler();
        recorder.monitor->handler();
        recorder.monitor->handler();
        test::pump(20);
    });
    EXPECT_EQ(posts, 3);
}

TEST_F(AppDelegateTest, LostBoardIsAnnouncedOneSecondLater)
{
    struct Case {
        const char* received;
        const char* posted;
        bool autoReconnect;
        bool forgetsSession;
    };
    const std::vector<Case> cases = {
        {"hostControllerClientDisconnect", AppDelegate::kSocketDisconnectedNotification, false, true},
        {"heartbeatFailed", AppDelegate::kHeartbeatDisconnectedNotification, true, false},
    };
    for (const Case& c : cases) {
        test::ManualClockScope clock;
        Recorder recorder;
        AppDelegate delegate(recorder.services());
        delegate.applicationDidFinishLaunching();
        recorder.calls.clear();

        int posted = 0;
        Observations observations;
        observations.add(c.posted, [&](const Notification&) { ++posted; }, Delivery::PostingThread);
        NotificationCenter::defaultCenter().post(c.received);
        test::pump(20);
        EXPECT_TRUE(recorder.called("disconnectChannel")) << c.received;
        EXPECT_EQ(recorder.autoReconnect, std::vector<bool>{c.autoReconnect}) << c.received;
        EXPECT_EQ(recorder.called("forgetBoardSession"), c.forgetsSession) << c.received;
        EXPECT_EQ(recorder.called("stopMirror"), c.forgetsSession) << c.received;

        clock.clock.advance(Duration(999));
        EXPECT_EQ(posted, 0) << c.received;
        clock.clock.advance(Duration(1));
        EXPECT_EQ(posted, 1) << c.received;
        // A second loss within that second schedules a second notice.
        NotificationCenter::defaultCenter().post(c.received);
        clock.clock.advance(Duration(1000));
        EXPECT_EQ(posted, 2) << c.received;
    }
}

TEST_F(AppDelegateTest, TerminationReleasesAndDisconnects)
{
    Recorder recorder;
    AppDelegate delegate(recorder.services());
    delegate.applicationDidFinishLaunching();
    recorder.calls.clear();
    delegate.applicationWillTerminate();
    const std::vector<std::string> expected = {"releaseSleepAssertion", "disconnectChannel", "monitor.stop"};
    EXPECT_EQ(recorder.calls, expected);
}

TEST_F(AppDelegateTest, ForgettingTheBoardSessionClearsTheByomMemoryAndDisplay)
{
    HomeManger& home = HomeManger::shared();
    home.lastBYOMCameraEnable = true;
    home.lastBYOMMicEnable = true;
    home.clientDisplay = 3;
    AppDelegate::defaultServices().forgetBoardSession();
    EXPECT_FALSE(home.lastBYOMCameraEnable);
    EXPECT_FALSE(home.lastBYOMMicEnable);
    EXPECT_EQ(home.clientDisplay, 0);
}

TEST(AppDelegateServices, TheFirstLaunchCheckLooksAtTheSpeakersDriverTheBuildMade)
{
    // The shipped program looks beside itself; in a build tree that finds the module the build made.
    const QString path = AudioDriverFiles::speakersPath(QStringLiteral(LC_BINARY_DIR "/src/app"));
    ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    test::FreshProfile profile;
    HomeManger& home = HomeManger::shared();
    home.speakersDriverPath = path;
    AppDelegate::defaultServices().firstLaunchCheck();
    // Seen once, the module's date is remembered.
    EXPECT_FALSE(home.storage().stringValue("firstLaunchDate").value_or(QString()).isEmpty());
    home.speakersDriverPath.clear();
}
