#include "app/discovery/LocalNetworkPermissionCheck.h"

#include "app/core/Localization.h"
#include "app/ui/AlertSheet.h"
#include "app/ui/ViewController.h"
#include "app/ui/WindowContent.h"
#include "platform/system/LocalNetworkPolicy.h"
#include "TestUtil.h"

#include <QDir>
#include <QMainWindow>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace lc;

namespace {

using State = LocalNetworkPolicyBrowser::State;

class PermissionCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_.setCentralWidget(new ViewController);
        window_.resize(426, 656);
        window_.show();
        setMainWindow(&window_);
    }
    void TearDown() override
    {
        LocalNetworkPolicy::setShared(nullptr);
        setMainWindow(nullptr);
    }

    QList<AlertSheet*> alerts() const
    {
        QList<AlertSheet*> shown;
        for (AlertSheet* sheet : window_.findChildren<AlertSheet*>())
            if (sheet->isVisible())
                shown << sheet;
        return shown;
    }

    test::ManualClockScope clock_;
    QMainWindow window_;
};

} // namespace

TEST_F(PermissionCheck, ADeniedAccessIsToldOnceForEveryCheck)
{
    ScriptedLocalNetworkPolicy denied;
    denied.setStateOnStart(State::waitingPolicyDenied);
    LocalNetworkPolicy::setShared(&denied);

    // The page's appearance, then a refresh, both before the time limit.
    LocalNetworkPermissionCheck::checkLocalNetworkPermission();
    LocalNetworkPermissionCheck::checkLocalNetworkPermission();
    ASSERT_TRUE(test::waitUntil([this] { return alerts().size() == 2; })) << alerts().size();
    EXPECT_EQ(denied.lastServiceType(), "_quillpath._tcp.");

    AlertSheet* alert = alerts().front();
    EXPECT_EQ(alert->descriptionText()->toPlainText(), Localization::localized("LocalNetworkPrivacyAlertDescription"));
    EXPECT_EQ(alert->alertTitleText()->toPlainText(), "");
    EXPECT_EQ(alert->alertType(), AlertType::alert);
    EXPECT_EQ(alert->requestType(), RequestType::alert);
    EXPECT_EQ(alert->width(), AlertSheet::kWidth);
    QDir().mkpath(LC_BINARY_DIR "/renders");
    EXPECT_TRUE(alert->grab().save(LC_BINARY_DIR "/renders/local-network-alert.png"));
    // The time limit passing later changes nothing.
    clock_.clock.advance(LocalNetworkPermissionCheck::kTimeLimit);
    test::pump(20);
    EXPECT_EQ(alerts().size(), 2);
}

TEST_F(PermissionCheck, GrantedOrUndecidedAccessShowsNothing)
{
    ScriptedLocalNetworkPolicy undecided;
    undecided.setStateOnStart(State::ready);
    LocalNetworkPolicy::setShared(&undecided);
    test::LogCapture log;
    LocalNetworkPermissionCheck::checkLocalNetworkPermission();
    test::pump(20);
    clock_.clock.advance(LocalNetworkPermissionCheck::kTimeLimit);
    test::pump(20);
    EXPECT_EQ(undecided.browsersRunning(), 0);
    EXPECT_TRUE(alerts().isEmpty());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(PermissionCheck, OnLinuxTheCheckPassesAtOnce)
{
    bool presented = false;
    auto saved = LocalNetworkPermissionCheck::alertPresenter();
    LocalNetworkPermissionCheck::alertPresenter() = [&presented](const QString&) { presented = true; };
    LocalNetworkPermissionCheck::checkLocalNetworkPermission();
    test::pump(20);
    EXPECT_FALSE(presented);
    EXPECT_EQ(clock_.clock.pendingTimers(), 0) << "nothing waits for the time limit";
    LocalNetworkPermissionCheck::alertPresenter() = saved;
}
