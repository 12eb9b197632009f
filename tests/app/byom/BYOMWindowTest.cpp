// The BYOM window on its own: its layout on the small screen at scale 1 and 2, the keyboard order of
// its toggles (microphone, then camera), and the board's answer that a medium is not available.

#include "LayoutCheck.h"
#include "TestUtil.h"

#include "app/byom/BYOMManager.h"
#include "app/byom/BYOMSettingViewController.h"
#include "app/byom/VexaCamera.h"
#include "app/maincontrol/ModeratorSession.h"
#include "app/core/Localization.h"
#include "app/ui/WindowContent.h"
#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QMainWindow>
#include <QPushButton>

#include <gtest/gtest.h>

namespace lc {
namespace {

class BYOMWindow : public testing::Test {
protected:
    void SetUp() override
    {
        // No camera extension here: the client finds no camera and asks for nothing.
        saved = VexaCamera::environment();
        VexaCamera::environment().activateExtension = {};
        VexaCamera::environment().makeCameraSystem = [] { return std::shared_ptr<cmio::CameraSystem>(); };
        VexaCamera::shared().resetForTesting();
        BYOMSettingViewController::environment().dressWindow = [](QWidget* page, QPushButton* back, int) {
            return ModeratorSession::dressWindow(page, QStringLiteral("BYOMViewTitle"), {back}, {});
        };
        window = std::make_unique<QMainWindow>();
        setMainWindow(window.get());
        page = new BYOMSettingViewController;
        window->setCentralWidget(page);
        window->show();
        test::waitUntil([&] { return page->isVisible() && page->micButton()->hasFocus(); }, 3000);
        test::pump(100);
    }
    void TearDown() override
    {
        window.reset();
        setMainWindow(nullptr);
        VexaCamera::shared().resetForTesting();
        VexaCamera::environment() = saved;
        BYOMSettingViewController::environment() = {};
    }

    VexaCamera::Environment saved;
    std::unique_ptr<QMainWindow> window;
    BYOMSettingViewController* page = nullptr;
};

TEST_F(BYOMWindow, LayoutOfTheBYOMWindow)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Board Camera & Microphone"));
    EXPECT_TRUE(test::goodLayout(window.get(), QStringLiteral("byom-window")));
}

TEST_F(BYOMWindow, TabGoesFromTheMicrophoneToTheCameraAndTheTogglesFollowTheManagers)
{
    ASSERT_TRUE(page->micButton()->hasFocus());
    EXPECT_LT(page->micButton()->x(), page->cameraButton()->x());
    EXPECT_EQ(page->micButton()->nextInFocusChain(), page->cameraButton());
    // Nothing runs: both toggles are off, also after a click that only asked the board.
    EXPECT_FALSE(page->micButton()->isChecked());
    EXPECT_FALSE(page->cameraButton()->isChecked());
    EXPECT_TRUE(page->isMicReady());
}

TEST_F(BYOMWindow, ABoardWithoutTheMediumSaysSoOnThisWindowAndTheButtonStaysLocked)
{
    QStringList alerts;
    const auto savedAlert = BYOMManager::environment().showAlert;
    BYOMManager::environment().showAlert = [&alerts](const QString& description) { alerts << description; };
    int closings = 0;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, QStringLiteral("closeAllAlertview"),
                                                    [&closings](const Notification&) { ++closings; });
    auto refresh = [](const QVariant& mediaType, const QVariant& available) {
        return QVariantMap{{"type", "byom"}, {"action", "refresh"}, {"mediaType", mediaType}, {"isAvailable", available}};
    };
    page->didCameraClick();
    ASSERT_FALSE(page->isCameraReady());
    struct Case {
        QVariantMap answer;
        const char* description; // null: nothing is shown
    };
    const Case cases[] = {
        {refresh("camera", false), "BYOMCameraUnavailableDescription"},
        {refresh("audio", false), "BYOMMicUnavailableDescription"},
        {refresh("screen", false), "BYOMMicUnavailableDescription"},
        {refresh("camera", "false"), nullptr},
        {refresh(7, false), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.value("mediaType").toString().toStdString());
        alerts.clear();
        closings = 0;
        page->handle(c.answer);
        test::pump(50);
        if (c.description) {
            EXPECT_EQ(closings, 1);
            EXPECT_EQ(alerts, QStringList{Localization::localized(QString::fromLatin1(c.description))});
        } else {
            EXPECT_EQ(closings, 0);
            EXPECT_TRUE(alerts.isEmpty());
        }
    }
    // The refusal neither starts the camera nor unlocks its button.
    EXPECT_FALSE(page->isCameraReady());
    EXPECT_FALSE(page->cameraButton()->isChecked());
    NotificationCenter::defaultCenter().removeObserver(&observer);
    BYOMManager::environment().showAlert = savedAlert;
}

} // namespace
} // namespace lc
