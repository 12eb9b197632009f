// The screen cast's floating tool bar and its pen-colour strip: collapse and expand, what each button
// reports, drags reported as deltas and the clamps the owner applies, the states a new bar takes from
// the session, the keyboard, and pictures of the bar at scale 1 and 2.

#include "app/castkit/AnnotationColorFloatingBar.h"
#include "app/castkit/ImageButton.h"
#include "app/castkit/ScreenViewFloatingBar.h"
#include "app/castkit/ScreenViewSharingBar.h"
#include "app/core/BoardValues.h"
#include "app/core/HomeManger.h"
#include "WidgetTestUtil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace lc {
namespace {

struct RecordingBarDelegate : ScreenViewFloatingBarDelegate, AnnotationColorFloatingBarDelegate {
    QStringList calls;
    QList<QPointF> drags;
    QList<QColor> colors;
    void floatingBarDidClickScreenshot() override { calls << "screenshot"; }
    void floatingBarDidClickAnnotation() override { calls << "annotation"; }
    void floatingBarDidClickExtend() override { calls << "extend"; }
    void floatingBarDidClickStop() override { calls << "stop"; }
    void floatingBarDidDrag(double dx, double dy) override { drags << QPointF(dx, dy); }
    void colorBarDidSelectColor(const QColor& color) override { colors << color; }
    void colorBarDidSelectClearAll() override { calls << "clearAll"; }
    void colorBarDidSelectUndo() override { calls << "undo"; }
};

class FloatingBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HomeManger::resetShared();
        resetBoardValues();
    }
    void TearDown() override
    {
        HomeManger::resetShared();
        resetBoardValues();
    }
    static std::unique_ptr<ScreenViewFloatingBar> makeBar(int width = ScreenViewFloatingBar::kExpandedWidth)
    {
        auto bar = std::make_unique<ScreenViewFloatingBar>();
        bar->resize(width, ScreenViewFloatingBar::kHeight);
        // As its owner shows it: a hidden widget hears of its size only when shown.
        bar->show();
        return bar;
    }

    RecordingBarDelegate delegate;
};

TEST_F(FloatingBarTest, ExpandedBarPlacesLabelAndButtonsFromItsLeftEdge)
{
    auto bar = makeBar();
    EXPECT_EQ(bar->screenViewSharingBar()->geometry(), QRect(4, 4, 127, 24));
    EXPECT_EQ(bar->stopButton()->geometry(), QRect(135, 4, 24, 24));
    EXPECT_EQ(bar->extendModeButton()->geometry(), QRect(159, 4, 24, 24));
    EXPECT_EQ(bar->annotationModeButton()->geometry(), QRect(183, 4, 24, 24));
    EXPECT_EQ(bar->screenshotButton()->geometry(), QRect(207, 4, 24, 24));
    EXPECT_EQ(bar->annotationColorFloatingBar()->geometry(), QRect(4, 4, 175, 24));
    EXPECT_TRUE(bar->annotationColorFloatingBar()->isHidden());
}

TEST_F(FloatingBarTest, CollapseHidesTheButtonsAndNarrowsTheLabelAndExpandBringsThemBack)
{
    auto bar = makeBar();
    const QList<QPushButton*> buttons{bar->stopButton(), bar->extendModeButton(), bar->annotationModeButton(),
                                      bar->screenshotButton()};
    bar->setCollapsed(true);
    bar->resize(ScreenViewFloatingBar::kCollapsedWidth, ScreenViewFloatingBar::kHeight);
    for (QPushButton* button : buttons)
        EXPECT_TRUE(button->isHidden());
    EXPECT_EQ(bar->screenViewSharingBar()->geometry(), QRect(4, 4, 24, 24));
    EXPECT_TRUE(bar->isCollapsed());
    bar->setCollapsed(false);
    bar->resize(ScreenViewFloatingBar::kExpandedWidth, ScreenViewFloatingBar::kHeight);
    for (QPushButton* button : buttons)
        EXPECT_FALSE(button->isHidden());
    EXPECT_EQ(bar->sharingBarWidth(), 127);
    EXPECT_EQ(bar->screenViewSharingBar()->width(), 127);
    EXPECT_EQ(bar->stopButton()->x(), 135);
}

TEST_F(FloatingBarTest, EachButtonTellsTheDelegateItsOwnAction)
{
    auto bar = makeBar();
    const std::pair<QPushButton*, QString> rows[] = {
        {bar->screenshotButton(), "screenshot"},
        {bar->annotationModeButton(), "annotation"},
        {bar->extendModeButton(), "extend"},
        {bar->stopButton(), "stop"},
    };
    for (const auto& [button, name] : rows)
        button->click();
    EXPECT_TRUE(delegate.calls.isEmpty());
    bar->setDelegate(&delegate);
    for (const auto& [button, name] : rows) {
        delegate.calls.clear();
        button->click();
        EXPECT_EQ(delegate.calls, QStringList{name});
    }
}

TEST_F(FloatingBarTest, DragsReportTheMovementSinceThePreviousEventOnlyWhilePressed)
{
    auto bar = makeBar();
    bar->setDelegate(&delegate);
    // The bar moves under the pointer: the same local point at other screen places is a movement.
    test::sendMouse(bar.get(), QEvent::MouseMove, {10, 10}, {100, 100});
    EXPECT_TRUE(delegate.drags.isEmpty()) << "a move without a press is no drag";
    test::sendMouse(bar.get(), QEvent::MouseButtonPress, {10, 10}, {0, 0});
    test::sendMouse(bar.get(), QEvent::MouseMove, {15, 12}, {0, 0});
    test::sendMouse(bar.get(), QEvent::MouseMove, {10, 10}, {10, 10});
    EXPECT_EQ(delegate.drags, (QList<QPointF>{{5, 2}, {5, 8}}));
    EXPECT_EQ(bar->lastPoint(), QPointF(20, 20));
    test::sendMouse(bar.get(), QEvent::MouseButtonRelease, {10, 10}, {10, 10});
    test::sendMouse(bar.get(), QEvent::MouseMove, {30, 30}, {10, 10});
    EXPECT_EQ(delegate.drags.size(), 2);
    EXPECT_FALSE(bar->isMouseDone());

    // Without a delegate the bar still follows the pointer.
    bar->setDelegate(nullptr);
    test::sendMouse(bar.get(), QEvent::MouseButtonPress, {1, 1});
    test::sendMouse(bar.get(), QEvent::MouseMove, {7, 9});
    EXPECT_EQ(bar->lastPoint(), QPointF(7, 9));
}

TEST_F(FloatingBarTest, DraggedBarStaysWhereAnExpandedBarFitsInTheView)
{
    struct Row {
        QPoint from;
        QPointF delta;
        bool rightToLeft;
        QPoint expected;
    };
    const QSize view(1440, 900);
    const Row rows[] = {
        {{600, 40}, {25, -10}, false, {625, 30}},
        {{600, 40}, {-5000, -100}, false, {0, 0}},
        {{600, 40}, {5000, 5000}, false, {1440 - 235, 900 - 32}},
        {{1200, 860}, {10, 10}, false, {1205, 868}},
        {{600, 40}, {20, 0}, true, {580, 40}},
        {{600, 40}, {-5000, 0}, true, {1440 - 117, 40}},
        {{10, 10}, {5000, 0}, true, {0, 10}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ScreenViewFloatingBar::moveClamped(row.from, row.delta.x(), row.delta.y(), view, row.rightToLeft),
                  row.expected)
            << row.from.x() << "," << row.from.y() << " by " << row.delta.x() << "," << row.delta.y();
}

TEST_F(FloatingBarTest, NewBarTakesPenScreenshotAndSupportStatesFromTheSession)
{
    {
        auto bar = makeBar();
        EXPECT_TRUE(bar->annotationModeButton()->isEnabled());
        EXPECT_TRUE(bar->screenshotButton()->isEnabled());
        EXPECT_EQ(imageButtonPicture(bar->screenshotButton()), "floatingtool_screenshot_normal");
    }
    HomeManger::shared().mirrorContentType = MirrorContentType::window;
    HomeManger::shared().isSavingScreenshot = true;
    isHostSupportScreenshot = false;
    auto bar = makeBar();
    EXPECT_FALSE(bar->annotationModeButton()->isEnabled()) << "no annotation on a window cast";
    EXPECT_FALSE(bar->screenshotButton()->isEnabled()) << "the board takes no screenshots";
    EXPECT_EQ(imageButtonPicture(bar->screenshotButton()), "floatingtool_screenshot_press");
    ScreenViewFloatingBar::setButtonImage(bar->screenshotButton(), "floatingtool_screenshot_normal");
    EXPECT_EQ(imageButtonPicture(bar->screenshotButton()), "floatingtool_screenshot_normal");
}

TEST_F(FloatingBarTest, KeyboardWalksTheButtonsInReadingOrderAndSpaceClicksThem)
{
    QWidget window;
    auto* bar = new ScreenViewFloatingBar(&window);
    bar->resize(ScreenViewFloatingBar::kExpandedWidth, ScreenViewFloatingBar::kHeight);
    window.resize(300, 60);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    bar->setDelegate(&delegate);
    bar->stopButton()->setFocus();
    QStringList order;
    for (int i = 0; i < 4; ++i) {
        order << QApplication::focusWidget()->accessibleName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order, (QStringList{"stop", "extend", "annotation", "screenshot"}));
    EXPECT_EQ(delegate.calls, (QStringList{"stop", "extend", "annotation", "screenshot"}));
}

TEST_F(FloatingBarTest, PicturesOfTheBarExpandedCollapsedAndAnnotating)
{
    auto bar = makeBar();
    ASSERT_TRUE(test::savePicture(bar.get(), "floating-bar-expanded"));
    // The label's title must fit: it is cut only when the bar is narrowed.
    const QImage expanded = test::picture(bar.get(), 2);
    EXPECT_EQ(expanded.size(), QSize(470, 64));
    bar->setCollapsed(true);
    bar->resize(ScreenViewFloatingBar::kCollapsedWidth, ScreenViewFloatingBar::kHeight);
    ASSERT_TRUE(test::savePicture(bar.get(), "floating-bar-collapsed"));
    bar->setCollapsed(false);
    bar->resize(ScreenViewFloatingBar::kExpandedWidth, ScreenViewFloatingBar::kHeight);
    bar->screenViewSharingBar()->hide();
    bar->stopButton()->hide();
    bar->extendModeButton()->hide();
    bar->annotationColorFloatingBar()->show();
    ASSERT_TRUE(test::savePicture(bar.get(), "floating-bar-annotating"));
}

class ColorBarTest : public ::testing::Test {
protected:
    RecordingBarDelegate delegate;
    AnnotationColorFloatingBar bar;
};

TEST_F(ColorBarTest, NewBarShowsBlueAndDimmedUndoAndReportsNothing)
{
    bar.setDelegate(&delegate);
    EXPECT_EQ(bar.selectedColorTag(), 1);
    EXPECT_TRUE(bar.blueButton()->isChecked());
    for (QPushButton* other : {bar.yellowButton(), bar.redButton(), bar.greenButton()})
        EXPECT_FALSE(other->isChecked());
    EXPECT_DOUBLE_EQ(bar.undoButtonAlpha(), 0.3);
    EXPECT_TRUE(delegate.calls.isEmpty());
    EXPECT_TRUE(delegate.colors.isEmpty());
    const int lefts[] = {12, 37, 62, 87, 113, 139};
    const QPushButton* buttons[] = {bar.yellowButton(), bar.blueButton(), bar.redButton(), bar.greenButton(),
                                    bar.clearAllButton(), bar.undoButton()};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(buttons[i]->x(), lefts[i]);
        EXPECT_EQ(buttons[i]->size(), QSize(24, 24));
    }
}

TEST_F(ColorBarTest, OnePenStaysOnAndEveryClickReportsItsColour)
{
    bar.setDelegate(&delegate);
    bar.redButton()->click();
    bar.yellowButton()->click();
    bar.yellowButton()->click();
    EXPECT_EQ(delegate.colors, (QList<QColor>{QColor(0xf6566d), QColor(0xffb426), QColor(0xffb426)}));
    EXPECT_EQ(bar.selectedColorTag(), 0);
    EXPECT_TRUE(bar.yellowButton()->isChecked());
    EXPECT_FALSE(bar.redButton()->isChecked());
    EXPECT_EQ(imageButtonPicture(bar.yellowButton()), "floatingtool_pen_yellow_selected_normal");
    EXPECT_EQ(imageButtonPicture(bar.redButton()), "floatingtool_pen_red_normal");
    bar.clearAllButton()->click();
    bar.undoButton()->click();
    EXPECT_EQ(delegate.calls, (QStringList{"clearAll", "undo"}));
    EXPECT_EQ(bar.selectedColorTag(), 0) << "clear all and undo keep the pen";
    bar.greenButton()->click();
    EXPECT_EQ(delegate.colors.last(), QColor(0x4dcf61));
}

TEST_F(ColorBarTest, WithoutDelegateClicksStillMoveTheSelection)
{
    bar.greenButton()->click();
    bar.undoButton()->click();
    EXPECT_EQ(bar.selectedColorTag(), 3);
    bar.setUndoButtonAlpha(1.0);
    EXPECT_DOUBLE_EQ(bar.undoButtonAlpha(), 1.0);
}

} // namespace
} // namespace lc
