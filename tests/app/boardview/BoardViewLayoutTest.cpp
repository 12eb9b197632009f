// The board view's frame: the player keeps the board's aspect (landscape, portrait, a Windows board that
// changes its picture size) and says what it waits for until the board's first picture, the tutorial shows
// once and goes on the first press, and the window fits a small screen at scale 1 and 2 with presses
// landing on the same board pixels at either scale.

#include "BoardViewFixture.h"
#include "KeyboardCheck.h"
#include "LayoutCheck.h"
#include "QtPrinters.h"
#include "TestUtil.h"

#include "app/boardview/IFPViewController.h"
#include "app/boardview/LCPlayer.h"
#include "app/boardview/SyncTutorialView.h"
#include "app/channel/SocketManager.h"
#include "app/core/BoardValues.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/core/SettingsKeys.h"
#include "app/ui/BoardScreenSurface.h"
#include "app/ui/ProgressSpinner.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/PixelBuffer.h"

#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace lc {
namespace {

using test::waitUntil;

// No board on the line: the WebRTC path sends nothing until the board speaks.
class BoardViewFrame : public testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::resetShared(true);
        HomeManger::resetShared();
        resetBoardValues();
        isWebRTCSynchronization = true;
    }
    void TearDown() override
    {
        delete window.data();
        test::pump(50);
        SocketManager::shared().clientScreenWidth.reset();
        SocketManager::shared().clientScreenHeight.reset();
        resetBoardValues();
    }
    IFPViewController* open(double boardWidth, double boardHeight, QSize size = {1200, 729})
    {
        SocketManager::shared().clientScreenWidth = boardWidth;
        SocketManager::shared().clientScreenHeight = boardHeight;
        window = new QMainWindow;
        auto* view = new IFPViewController;
        window->setCentralWidget(view);
        window->resize(size);
        window->show();
        EXPECT_TRUE(waitUntil([&] { return view->toolbar() != nullptr; }));
        test::pump(100);
        return view;
    }

    QPointer<QMainWindow> window;
};

double aspect(const QRect& rect)
{
    return static_cast<double>(rect.height()) / rect.width();
}

TEST_F(BoardViewFrame, ThePictureAndThePaintViewKeepTheBoardsAspect)
{
    struct Row {
        const char* what;
        const char* buildModel;
        double width;
        double height;
        double playerAspect;
    };
    const Row rows[] = {
        {"landscape board", "", 1920, 1080, 1080.0 / 1920},
        {"portrait board", "", 1080, 1920, 1080.0 / 1920},
        {"4:3 board", "", 1280, 1024, 1080.0 / 1920},
        {"Windows board", "windows", 2560, 1600, 1600.0 / 2560},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        hostBuildModel = QString::fromLatin1(row.buildModel);
        IFPViewController* view = open(row.width, row.height);
        const QRect player = view->player()->geometry();
        const QRect paint = view->paintView()->geometry();
        EXPECT_NEAR(aspect(player), row.playerAspect, 0.01);
        // The paint view stands for the board's screen: its aspect, centred in the player, as high as it.
        EXPECT_NEAR(aspect(paint), row.height / row.width, 0.01);
        EXPECT_EQ(paint.height(), player.height());
        EXPECT_LE(std::abs(paint.center().x() - player.center().x()), 1);
        // The picture sits in the same place, with black bars where the board has no pixels.
        EXPECT_TRUE(player.contains(paint) || paint.contains(player));
        delete window.data();
        test::pump(50);
    }
    // A Windows board changing its picture size: the player takes the new aspect.
    hostBuildModel = QStringLiteral("windows");
    IFPViewController* view = open(2560, 1600);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(LCPlayer::kHostWindowsResolutionChanged),
                                             {{"width", 1920.0}, {"height", 1080.0}});
    ASSERT_TRUE(waitUntil([&] { return std::abs(aspect(view->player()->geometry()) - 1080.0 / 1920) < 0.01; }));
    // Nothing but numbers counts.
    NotificationCenter::defaultCenter().post(QString::fromLatin1(LCPlayer::kHostWindowsResolutionChanged),
                                             {{"width", "1280"}, {"height", 1024.0}});
    test::pump(100);
    EXPECT_NEAR(aspect(view->player()->geometry()), 1080.0 / 1920, 0.01);
}

TEST_F(BoardViewFrame, TheTutorialShowsOnceAndTheFirstPressOnlyDismissesIt)
{
    IFPViewController* view = open(1920, 1080);
    SyncTutorialView* tutorial = view->tutorialView();
    ASSERT_NE(tutorial, nullptr);
    ASSERT_TRUE(tutorial->isVisible());
    // The tips stand under the tool bar's own buttons, which show through the darkened window: each text
    // below its button, the touch text highest.
    test::pump(50);
    int previousBottom = -1;
    for (auto [key, button] : {std::pair{SyncTutorialView::kTouchKey, view->touchModeButton()},
                               std::pair{SyncTutorialView::kAnnotationKey, view->annotationModeButton()},
                               std::pair{SyncTutorialView::kScreenshotKey, view->screenshotButton()}}) {
        const QRect place(button->mapTo(window, QPoint(0, 0)), button->size());
        EXPECT_EQ(tutorial->targetRect(QString::fromLatin1(key)), place) << key;
        const QRect text = tutorial->tip(QString::fromLatin1(key))->geometry();
        EXPECT_GT(text.top(), place.bottom()) << key;
        EXPECT_GT(text.top(), previousBottom) << key;
        previousBottom = text.bottom();
    }
    // A press on a mode button only dismisses the tutorial: no mode, no change of the button.
    view->touchModeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !tutorial->isVisible(); }));
    EXPECT_EQ(view->touchMode, TouchMode::none);
    EXPECT_FALSE(view->touchModeButton()->isChecked());
    EXPECT_TRUE(HomeManger::shared().isSyncTutorial());
    delete window.data();
    test::pump(50);

    view = open(1920, 1080);
    EXPECT_EQ(view->tutorialView(), nullptr);
}

TEST_F(BoardViewFrame, UntilTheFirstPictureThePlayerSaysWhatItWaitsFor)
{
    IFPViewController* view = open(1920, 1080);
    auto* waiting = view->player()->findChild<QWidget*>(QStringLiteral("waitingForScreen"));
    ASSERT_NE(waiting, nullptr);
    auto* spinner = waiting->findChild<ProgressSpinner*>();
    auto* words = waiting->findChild<QLabel*>();
    ASSERT_NE(spinner, nullptr);
    ASSERT_NE(words, nullptr);
    EXPECT_TRUE(waiting->isVisible() && spinner->isVisible() && spinner->isAnimating());
    EXPECT_EQ(words->text(), Localization::localized(QStringLiteral("IFPMirrorWaitingDescription")));
    // Over the whole of the black picture, also after the window changes size.
    EXPECT_EQ(waiting->geometry(), view->player()->rect());
    window->resize(900, 600);
    ASSERT_TRUE(waitUntil([&] { return waiting->geometry() == view->player()->rect() && view->player()->width() < 900; }));
    // The board's first picture takes its place.
    view->player()->present(PixelBuffer(320, 180, PixelFormat::I420));
    ASSERT_TRUE(waitUntil([&] { return view->player()->picturesDrawn() > 0; }));
    EXPECT_FALSE(waiting->isVisible());
}

// Runs on the small screen at scale 1 and 2 (the LayoutOf tests), with a board on the line for the pen.
class BoardViewOnASmallScreen : public test::BoardSession {
protected:
    void TearDown() override
    {
        delete window.data();
        test::pump(50);
        BoardSession::TearDown();
    }
    QPointer<QMainWindow> window;
};

TEST_F(BoardViewOnASmallScreen, LayoutOfTheBoardViewOnASmallScreen)
{
    hostInfo.insert("synchronizationMode", "webrtc");
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(grantRights(true, true));
    window = new QMainWindow;
    auto* view = new IFPViewController;
    window->setCentralWidget(view);
    window->setGeometry(100, 0, 1200, 729);
    window->show();
    ASSERT_TRUE(waitUntil([&] { return view->toolbar() != nullptr; }));
    test::pump(200);
    ASSERT_NE(view->tutorialView(), nullptr);
    EXPECT_TRUE(test::goodLayout(window, QStringLiteral("board-view-tutorial")));
    QTest::keyClick(view->tutorialView(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !view->tutorialView()->isVisible(); }));
    view->annotationModeButton()->click();
    EXPECT_TRUE(view->isColorBarShown());
    test::pump(200);
    EXPECT_TRUE(test::goodLayout(window, QStringLiteral("board-view-annotation")));
    // Tab goes round the tool bar: the pens, then touch, annotation and screenshot.
    const QList<QWidget*> order = test::tabThrough(window, 9);
    QStringList names;
    for (const QWidget* widget : order)
        names << widget->accessibleName();
    EXPECT_EQ(names.join(QLatin1Char(',')), QStringLiteral("annotation,screenshot,yellow,blue,red,green,clear all,undo,touch"));
    EXPECT_TRUE(test::inReadingOrder({view->colorCollectionView()->yellowButton(), view->touchModeButton(),
                                      view->annotationModeButton(), view->screenshotButton()}));
}

} // namespace
} // namespace lc
