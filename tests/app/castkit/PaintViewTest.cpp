// The annotation layer: strokes made by press and drag only in annotation mode, the delegate told of
// every press and of what follows it, undo and clear all, the "updateUndoButton" rule, the pen width
// and what is drawn.

#include "app/castkit/PaintView.h"
#include "app/channel/SocketManager.h"
#include "app/core/BoardValues.h"
#include "platform/foundation/NotificationCenter.h"
#include "WidgetTestUtil.h"

#include <gtest/gtest.h>

#include <optional>

namespace lc {
namespace {

struct RecordingPaintDelegate : PaintViewDelegate {
    QStringList calls;
    void paintViewMouseDown(QMouseEvent*) override { calls << "down"; }
    void paintViewMouseDragged(QMouseEvent*) override { calls << "drag"; }
    void paintViewMouseUp(QMouseEvent*) override { calls << "up"; }
};

struct UndoPosts {
    int count = 0;
    UndoPosts()
    {
        NotificationCenter::defaultCenter().addObserver(this, PaintView::kUpdateUndoButton,
                                                        [this](const Notification&) { ++count; });
    }
    ~UndoPosts() { NotificationCenter::defaultCenter().removeObserver(this); }
    int take() { return std::exchange(count, 0); }
};

class PaintViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.resize(400, 300);
        view.lineColor = QColor(0x4f87ff);
        view.isAnnotation = true;
    }
    void press(QPointF at) { test::sendMouse(&view, QEvent::MouseButtonPress, at); }
    void drag(QPointF at) { test::sendMouse(&view, QEvent::MouseMove, at); }
    void release(QPointF at) { test::sendMouse(&view, QEvent::MouseButtonRelease, at); }

    PaintView view;
};

TEST_F(PaintViewTest, PressAndDragsMakeOneStrokeInThePenColourOfItsPress)
{
    press({10, 10});
    drag({20, 25});
    view.lineColor = QColor(0xf6566d);
    drag({30, 40});
    release({30, 40});
    ASSERT_EQ(view.lines().size(), 1);
    EXPECT_EQ(view.lines()[0]->color, QColor(0x4f87ff));
    EXPECT_EQ(view.lines()[0]->points, (QList<QPointF>{{10, 10}, {20, 25}, {30, 40}}));
    press({50, 50});
    release({50, 50});
    ASSERT_EQ(view.lines().size(), 2);
    EXPECT_EQ(view.lines()[1]->color, QColor(0xf6566d));
    // A single click is a stroke of one point: undo takes it away.
    EXPECT_EQ(view.lines()[1]->points.size(), 1);
    view.undo();
    EXPECT_EQ(view.lines().size(), 1);
}

TEST_F(PaintViewTest, UndoButtonIsToldWheneverTheListMayHaveBecomeEmptyOrNot)
{
    UndoPosts posts;
    // Rows: what happens, and how many posts it makes with the strokes there are then.
    press({1, 1});
    EXPECT_EQ(posts.take(), 3) << "first stroke begun";
    drag({2, 2});
    EXPECT_EQ(posts.take(), 2) << "drag with one stroke";
    release({2, 2});
    EXPECT_EQ(posts.take(), 0) << "release";
    press({3, 3});
    EXPECT_EQ(posts.take(), 1) << "second stroke begun";
    drag({4, 4});
    EXPECT_EQ(posts.take(), 1) << "drag with two strokes";
    release({4, 4});
    press({5, 5});
    EXPECT_EQ(posts.take(), 0) << "third stroke begun";
    drag({6, 6});
    EXPECT_EQ(posts.take(), 0) << "drag with three strokes";
    release({6, 6});
    view.undo();
    EXPECT_EQ(posts.take(), 0) << "undo leaving two";
    view.undo();
    EXPECT_EQ(posts.take(), 1) << "undo leaving one";
    view.clearAll();
    EXPECT_EQ(posts.take(), 1) << "clear all";
    view.undo();
    EXPECT_EQ(posts.take(), 1) << "undo on nothing";
    view.clearAll();
    EXPECT_EQ(posts.take(), 1) << "clear all on nothing";
    EXPECT_TRUE(view.lines().isEmpty());
}

TEST_F(PaintViewTest, OutsideAnnotationNothingIsDrawnButTheDelegateHearsEverythingAfterAPress)
{
    RecordingPaintDelegate delegate;
    view.setDelegate(&delegate);
    drag({5, 5});
    release({5, 5});
    EXPECT_TRUE(delegate.calls.isEmpty()) << "a drag and a release without a press reach nobody";
    press({10, 10});
    drag({20, 20});
    release({20, 20});
    EXPECT_EQ(view.lines().size(), 1);
    view.isAnnotation = false;
    press({30, 30});
    drag({40, 40});
    release({40, 40});
    EXPECT_EQ(view.lines().size(), 1) << "no stroke outside annotation mode";
    EXPECT_EQ(view.lines()[0]->points.size(), 2);
    EXPECT_EQ(delegate.calls, (QStringList{"down", "drag", "up", "down", "drag", "up"}));
    EXPECT_FALSE(view.isMouseDone());
    view.setDelegate(nullptr);
}

TEST_F(PaintViewTest, StrokesAreDrawnOnlyInAnnotationModeAndComeBackWithIt)
{
    press({20, 150});
    drag({380, 150});
    release({380, 150});
    const auto pixel = [&](double ratio) { return test::picture(&view, ratio, Qt::transparent).pixelColor(QPoint(200, 150) * ratio); };
    EXPECT_EQ(pixel(1), QColor(0x4f87ff));
    EXPECT_EQ(pixel(2), QColor(0x4f87ff));
    view.isAnnotation = false;
    EXPECT_EQ(pixel(1).alpha(), 0);
    view.isAnnotation = true;
    EXPECT_EQ(pixel(1), QColor(0x4f87ff));
    // The board's stroke width (20 by default) with no board width known: 10 points either side.
    EXPECT_EQ(test::picture(&view, 1, Qt::transparent).pixelColor(200, 158), QColor(0x4f87ff));
    EXPECT_EQ(test::picture(&view, 1, Qt::transparent).pixelColor(200, 162).alpha(), 0);
}

TEST(PaintViewWidthTest, PenFollowsTheBoardOrIsFixed)
{
    struct Row {
        bool mirrorUp;
        double hostStroke;
        std::optional<double> boardWidth;
        double viewWidth;
        double expected;
    };
    const Row rows[] = {
        {false, 20.0, 3840.0, 1920.0, 10.0},
        {false, 20.0, std::nullopt, 640.0, 20.0},
        {false, 12.0, 1920.0, 1920.0, 12.0},
        {false, 20.0, 0.0, 800.0, 20.0}, // a board that reported nothing usable
        {true, 20.0, 3840.0, 1920.0, 10.0},
        {true, 50.0, std::nullopt, 100.0, 10.0},
    };
    for (const Row& row : rows)
        EXPECT_DOUBLE_EQ(PaintView::strokeWidthFor(row.mirrorUp, row.hostStroke, row.boardWidth, row.viewWidth), row.expected)
            << row.mirrorUp << " " << row.hostStroke << " " << row.viewWidth;

    PaintView view;
    view.resize(1920, 100);
    SocketManager::shared().clientScreenWidth = 3840.0;
    EXPECT_DOUBLE_EQ(view.strokeWidth(), 10.0);
    SocketManager::shared().clientScreenWidth.reset();
    EXPECT_DOUBLE_EQ(view.strokeWidth(), kDefaultHostStrokeWidth);
}

} // namespace
} // namespace lc
