// The board view's input against a board on loopback: where a press lands on the board, how often touch
// moves go out, what leaving and re-entering the picture sends, that no touch is left down when a right
// is withdrawn or the window closes, the pen strip's messages, and the keyboard forwarding of touch mode.

#include "BoardViewFixture.h"
#include "RecordingInput.h"

#include "app/boardview/AnnotationColorBar.h"
#include "app/boardview/IFPViewController.h"
#include "app/boardview/LCPlayer.h"
#include "app/channel/KeyboardManger.h"
#include "app/core/AppNotifications.h"
#include "app/core/SettingsKeys.h"
#include "platform/foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>

#include <X11/keysym.h>

namespace lc {
namespace {

using test::waitUntil;

// The paint view's frame in the examples: 960 x 540 points, 71 from the left, 38 from the bottom of a
// 616-point-high view (so 38 from its top as well).
const QRectF kExampleFrame(71, 38, 960, 540);

TEST(BoardPointMapping, PressesLandOnTheBoardByThePaintViewsFrame)
{
    struct Row {
        const char* what;
        QPointF window;
        std::optional<double> boardWidth;
        std::optional<double> boardHeight;
        bool taken;
        QPointF board;
    };
    const Row rows[] = {
        {"the middle", {551, 308}, 1920, 1080, true, {960, 540}},
        {"the lower left corner", {71, 578}, 1920, 1080, true, {0, 1080}},
        {"one point below the top", {71, 39}, 1920, 1080, true, {0, 2}},
        {"the top edge", {71, 38}, 1920, 1080, false, {0, 0}},
        {"the right edge", {1031, 308}, 1920, 1080, false, {1920, 540}},
        {"just left of the right edge", {1030.5, 308}, 1920, 1080, true, {1919, 540}},
        {"a portrait board", {551, 308}, 1080, 1920, true, {540, 960}},
        {"a board that gave no size", {551, 308}, std::nullopt, std::nullopt, true, {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(frameTakesPoint(kExampleFrame, row.window), row.taken);
        const QPointF board = boardPointFor(row.window, kExampleFrame, row.boardWidth, row.boardHeight);
        EXPECT_DOUBLE_EQ(board.x(), row.board.x());
        EXPECT_DOUBLE_EQ(board.y(), row.board.y());
    }
    // Outside the frame the coordinates are not clamped.
    EXPECT_DOUBLE_EQ(boardPointFor({21, 308}, kExampleFrame, 1920, 1080).x(), -100);
}

class BoardViewInput : public test::BoardSession {
public:
    void SetUp() override
    {
        BoardSession::SetUp();
        HomeManger::shared().storage().set(QString::fromLatin1(settings::kIsSyncTutorial), true);
        KeyboardManger::shared().setInput(&keyboard, &keyboard);
        ASSERT_NO_FATAL_FAILURE(connect());
        // No screen stream in these tests: the board view's player waits on a socket nobody answers.
        SocketManager::shared().mediaPorts.mirrorWebSocket = 1;
        window = new QMainWindow;
        window->setAttribute(Qt::WA_DeleteOnClose);
        view = new IFPViewController;
        window->setCentralWidget(view);
        window->show();
        ASSERT_TRUE(waitUntil([&] { return view->toolbar() != nullptr; }));
        window->resize(1102, 700);
        ASSERT_TRUE(waitUntil([&] { return view->paintView()->width() > 500; }));
        test::pump(100);
    }

    void TearDown() override
    {
        delete window.data();
        test::pump(50);
        KeyboardManger::shared().setInput(nullptr, nullptr);
        BoardSession::TearDown();
    }

    void mouse(QEvent::Type type, QPointF windowPoint, quint64 timestampMs)
    {
        PaintView* paint = view->paintView();
        const QPointF local = windowPoint - QPointF(paint->geometry().topLeft());
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, paint->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        event.setTimestamp(timestampMs);
        QCoreApplication::sendEvent(paint, &event);
    }
    // The window point that lands on `board` (pixels of the 1920 x 1080 board).
    QPointF at(QPointF board) const
    {
        const QRectF frame(view->paintView()->geometry());
        return {frame.left() + board.x() * frame.width() / 1920, frame.top() + board.y() * frame.height() / 1080};
    }
    void press(QPointF point, quint64 ms = 1000) { mouse(QEvent::MouseButtonPress, point, ms); }
    void drag(QPointF point, quint64 ms) { mouse(QEvent::MouseMove, point, ms); }
    void release(QPointF point, quint64 ms) { mouse(QEvent::MouseButtonRelease, point, ms); }

    // Touches the board got, as "action x,y mode".
    QStringList touches(size_t atLeast = 0)
    {
        QStringList texts;
        for (const QJsonObject& touch : received(QStringLiteral("touch"), atLeast))
            texts << QStringLiteral("%1 %2,%3 %4")
                         .arg(touch.value("action").toString())
                         .arg(touch.value("x").toDouble())
                         .arg(touch.value("y").toDouble())
                         .arg(touch.value("mode").toString());
        return texts;
    }

    RecordingInput keyboard;
    QPointer<QMainWindow> window;
    IFPViewController* view = nullptr;
};

TEST_F(BoardViewInput, TouchMovesAreSpacedByMoreThanATenthOfASecondButAnnotationMovesAreNot)
{
    struct Row {
        const char* what;
        QPushButton* (IFPViewController::*button)() const;
        QStringList moves;
    };
    const Row rows[] = {
        {"touch", &IFPViewController::touchModeButton, {"move 200,100 touch", "move 260,100 touch"}},
        {"annotation", &IFPViewController::annotationModeButton,
         {"move 200,100 annotation", "move 220,100 annotation", "move 240,100 annotation", "move 260,100 annotation"}},
    };
    ASSERT_NO_FATAL_FAILURE(grantRights(true, true));
    quint64 start = 10000;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        (view->*row.button)()->click();
        const int before = static_cast<int>(board.messages("touch").size());
        press(at({200, 100}), start);
        // A move at t, then t + 0.05 and t + 0.09 (dropped in touch mode), then t + 0.15.
        drag(at({200, 100}), start + 1000);
        drag(at({220, 100}), start + 1050);
        drag(at({240, 100}), start + 1090);
        drag(at({260, 100}), start + 1150);
        release(at({260, 100}), start + 1200);
        const QStringList got = touches(static_cast<size_t>(before + row.moves.size() + 2)).mid(before);
        EXPECT_EQ(got.first(), QStringLiteral("down 200,100 %1").arg(row.what));
        EXPECT_EQ(got.mid(1, got.size() - 2), row.moves);
        EXPECT_EQ(got.last(), QStringLiteral("up 260,100 %1").arg(row.what));
        start += 10000;
    }
}

TEST_F(BoardViewInput, LeavingThePictureLiftsTheTouchAndComingBackPressesAgain)
{
    ASSERT_NO_FATAL_FAILURE(grantRights(true, true));
    view->annotationModeButton()->click();
    press(at({960, 540}));
    drag(at({1058, 540}), 1010);
    // Below the picture: lifted where the pointer is, and the local strokes go 2 s later.
    const QPointF below(at({1058, 540}).x(), view->player()->geometry().bottom() + 20);
    drag(below, 1020);
    EXPECT_TRUE(view->isClearPending());
    drag(at({1058, 560}), 1030);
    release(at({1058, 560}), 1040);
    const QPointF lifted = boardPointFor(below, QRectF(view->paintView()->geometry()), 1920, 1080);
    EXPECT_EQ(touches(6), (QStringList{"down 960,540 annotation", "move 1058,540 annotation",
                                       QStringLiteral("up 1058,%1 annotation").arg(lifted.y()), "down 1058,560 annotation",
                                       "move 1058,560 annotation", "up 1058,560 annotation"}));
    EXPECT_GT(lifted.y(), 1080);
    // A press outside the paint view sends nothing.
    press({30, at({0, 540}).y()}, 2000);
    release({30, at({0, 540}).y()}, 2010);
    test::pump(100);
    EXPECT_EQ(board.messages("touch").size(), 6u);
}

TEST_F(BoardViewInput, NoTouchIsLeftDownWhenARightGoesOrTheWindowCloses)
{
    struct Row {
        const char* what;
        bool annotationMode;
        std::function<void(BoardViewInput&)> interrupt;
    };
    const Row rows[] = {
        {"touch right withdrawn", false, [](BoardViewInput& t) { t.grantRights(true, false); }},
        {"annotation right withdrawn", true, [](BoardViewInput& t) { t.grantRights(false, true); }},
        {"window closed", false, [](BoardViewInput& t) { t.window->close(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (!window) {
            window = new QMainWindow;
            window->setAttribute(Qt::WA_DeleteOnClose);
            view = new IFPViewController;
            window->setCentralWidget(view);
            window->show();
            ASSERT_TRUE(waitUntil([&] { return view->toolbar() != nullptr; }));
        }
        ASSERT_NO_FATAL_FAILURE(grantRights(true, true));
        (row.annotationMode ? view->annotationModeButton() : view->touchModeButton())->click();
        const size_t before = board.messages("touch").size();
        press(QPointF(view->paintView()->geometry().center()));
        ASSERT_EQ(touches(before + 1).size(), before + 1);
        row.interrupt(*this);
        const QStringList after = touches(before + 2).mid(static_cast<int>(before));
        ASSERT_EQ(after.size(), 2);
        EXPECT_TRUE(after.last().startsWith(QStringLiteral("up "))) << after.last().toStdString();
        // Nothing more once the right or the window is gone.
        if (window) {
            drag(QPointF(view->paintView()->geometry().center()) + QPointF(5, 5), 3000);
            release(QPointF(view->paintView()->geometry().center()), 3010);
        }
        test::pump(100);
        EXPECT_EQ(board.messages("touch").size(), before + 2);
    }
}

TEST_F(BoardViewInput, PenColoursClearAndUndoReachTheBoardOnlyWithTheAnnotationRight)
{
    AnnotationColorBar* bar = view->colorCollectionView();
    bar->redButton()->click();
    bar->clearAllButton()->click();
    test::pump(100);
    EXPECT_TRUE(board.messages("annotationConfigure").empty());
    EXPECT_TRUE(board.messages("clearAnnotation").empty());

    ASSERT_NO_FATAL_FAILURE(grantRights(true, false));
    view->annotationModeButton()->click();
    EXPECT_TRUE(view->isColorBarShown());
    bar->greenButton()->click();
    bar->undoButton()->click();
    bar->clearAllButton()->click();
    const std::vector<QJsonObject> colours = received("annotationConfigure", 2);
    ASSERT_EQ(colours.size(), 2u);
    // The default pen first, whatever the strip shows, then the chosen one.
    EXPECT_EQ(colours[0].value("strokeColor").toInteger(), 0xff4f87ffLL);
    EXPECT_EQ(colours[1].value("strokeColor").toInteger(), 0xff4dcf61LL);
    const std::vector<QJsonObject> clears = received("clearAnnotation", 2);
    ASSERT_EQ(clears.size(), 2u);
    EXPECT_EQ(clears[0], (QJsonObject{{"type", "clearAnnotation"}, {"action", "undo"}}));
    EXPECT_EQ(clears[1], (QJsonObject{{"type", "clearAnnotation"}, {"action", "all"}}));
    view->annotationModeButton()->click();
    EXPECT_FALSE(view->isColorBarShown());
}

TEST_F(BoardViewInput, KeysGoToTheBoardOnlyWhileTouchModeIsOn)
{
    ASSERT_NO_FATAL_FAILURE(grantRights(false, true));
    view->touchModeButton()->click();
    EXPECT_TRUE(KeyboardManger::shared().isForwarding());
    keyboard.play({KeyTapEvent::Kind::keyDown, XK_a, 0});
    ASSERT_EQ(received("keyboard", 1).size(), 1u);
    // The annotation button stops the keys, with or without its right; without it touch mode stays on
    // and the next press of the touch button switches it off.
    view->annotationModeButton()->click();
    EXPECT_FALSE(KeyboardManger::shared().isForwarding());
    EXPECT_TRUE(view->touchModeButton()->isChecked());
    view->touchModeButton()->click();
    EXPECT_EQ(view->touchMode, TouchMode::none);
    view->touchModeButton()->click();
    EXPECT_TRUE(KeyboardManger::shared().isForwarding());
    // Withdrawing the touch right stops them too.
    ASSERT_NO_FATAL_FAILURE(grantRights(false, false));
    ASSERT_TRUE(waitUntil([&] { return !KeyboardManger::shared().isForwarding(); }));
    EXPECT_EQ(view->touchMode, TouchMode::none);
    EXPECT_FALSE(view->touchModeButton()->isChecked());
    keyboard.play({KeyTapEvent::Kind::keyDown, XK_b, 0});
    test::pump(100);
    EXPECT_EQ(board.messages("keyboard").size(), 1u);
    // Closing the window leaves no key tap behind.
    ASSERT_NO_FATAL_FAILURE(grantRights(false, true));
    view->touchModeButton()->click();
    EXPECT_TRUE(KeyboardManger::shared().isForwarding());
    window->close();
    EXPECT_FALSE(KeyboardManger::shared().isForwarding());
}

} // namespace
} // namespace lc
