// The mouse bridge against the input layer's recording double, with time under the test's control: each
// gesture of the board's finger as the pointer events, keys and "mouseEvent" notices it makes here.

#include "app/channel/MouseAction.h"

#include "platform/foundation/NotificationCenter.h"
#include "RecordingInput.h"

#include "QtPrinters.h"
#include "TestUtil.h"
#include "TouchScript.h"

#include <gtest/gtest.h>

using namespace lc;
using namespace lc::test;

namespace {

QString move(double x, double y)
{
    return QStringLiteral("move ") + RecordingInput::pointText({x, y});
}

QString notice(double x, double y)
{
    return QStringLiteral("mouseEvent ") + RecordingInput::pointText({x, y});
}

QString press(double x, double y, bool doubleClick = false)
{
    return QStringLiteral("button left down %1%2").arg(RecordingInput::pointText({x, y}), doubleClick ? " x2" : "");
}

QString release(double x, double y, bool doubleClick = false)
{
    return QStringLiteral("button left up %1%2").arg(RecordingInput::pointText({x, y}), doubleClick ? " x2" : "");
}

QString drag(double x, double y)
{
    return QStringLiteral("drag left ") + RecordingInput::pointText({x, y});
}

QString scroll(int vertical, int horizontal)
{
    return QStringLiteral("scroll %1 %2").arg(vertical).arg(horizontal);
}

const QString kRightArrow = RecordingInput::keyText(keysym::kRight, 0);
const QString kLeftArrow = RecordingInput::keyText(keysym::kLeft, 0);

// A tap at (x, y) whose down comes at `at`: what it makes, and what the first of two makes.
QStringList tapCalls(double x, double y)
{
    return {move(x, y), move(x, y), notice(x, y), press(x, y), release(x, y)};
}

class MouseActionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        isAnnotationMode = false;
        token = NotificationCenter::defaultCenter().addObserver(
            this, QString::fromLatin1(MouseAction::kMouseEvent), [this](const Notification& notification) {
                const QPointF point = notification.userInfo.value(QString::fromLatin1(MouseAction::kMousePoint)).toPointF();
                input.calls.append(notice(point.x(), point.y()));
            });
    }

    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(token);
        isAnnotationMode = false;
    }

    void play(MouseAction& mouse, const std::vector<Touch>& touches, int endAt = -1)
    {
        playTouches(clock.clock, mouse, touches, endAt);
    }

    ManualClockScope clock;
    RecordingInput input;
    NotificationCenter::Token token = 0;
};

using A = TouchAction;

} // namespace

TEST_F(MouseActionTest, GesturesBecomePointerEvents)
{
    struct Case {
        const char* name;
        std::vector<Touch> touches;
        // Time to let pass after the last touch (timers), from the start; -1 for none.
        int endAt;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"hover only moves the pointer", {{0, A::hover, 10, 20}}, -1, {move(10, 20)}},
        {"a down alone moves the pointer and posts nothing", {{0, A::down, 10, 20}}, 2000, {move(10, 20)}},
        {"a tap clicks where the finger came down",
         {{0, A::down, 100, 100}, {80, A::up, 130, 110}},
         -1,
         {move(100, 100), move(130, 110), notice(100, 100), press(100, 100), release(100, 100)}},
        {"taps whose downs are 499 ms apart make a double click",
         {{0, A::down, 100, 100}, {50, A::up, 100, 100}, {499, A::down, 102, 101}, {549, A::up, 103, 101}},
         2000,
         tapCalls(100, 100) + QStringList{move(102, 101), press(102, 101, true), move(103, 101), release(103, 101, true)}},
        {"500 ms apart is still a double click",
         {{0, A::down, 100, 100}, {50, A::up, 100, 100}, {500, A::down, 100, 100}, {550, A::up, 100, 100}},
         2000,
         tapCalls(100, 100) + QStringList{move(100, 100), press(100, 100, true), move(100, 100), release(100, 100, true)}},
        {"501 ms apart are two clicks",
         {{0, A::down, 100, 100}, {50, A::up, 100, 100}, {501, A::down, 100, 100}, {551, A::up, 100, 100}},
         2000,
         tapCalls(100, 100) + tapCalls(100, 100)},
        {"a double-click press held 500 ms is released by the timer, then the up clicks",
         {{0, A::down, 100, 100}, {50, A::up, 100, 100}, {300, A::down, 104, 100}, {800, A::up, 104, 100}},
         2000,
         tapCalls(100, 100)
             + QStringList{move(104, 100), press(104, 100, true), release(104, 100, true), move(104, 100),
                           notice(104, 100), press(104, 100), release(104, 100)}},
        {"a long press near the down presses; moves drag; the up releases far away without a swipe",
         {{0, A::down, 100, 100}, {600, A::longPress, 110, 105}, {700, A::move, 200, 300}, {705, A::move, 300, 300},
          {800, A::up, 300, 300}},
         -1,
         {move(100, 100), move(110, 105), notice(110, 105), press(110, 105), move(200, 300), drag(200, 300),
          move(300, 300), drag(300, 300), move(300, 300), release(300, 300)}},
        {"a long press 50 points away does nothing; the moves after it scroll",
         {{0, A::down, 100, 100}, {600, A::longPress, 100, 150}, {650, A::move, 100, 160}, {800, A::move, 100, 200},
          {900, A::up, 100, 200}},
         -1,
         {move(100, 100), move(100, 150), move(100, 160), move(100, 200), scroll(300, 0), move(100, 200), kLeftArrow}},
        {"a swipe to the left presses Right Arrow and does not scroll",
         {{0, A::down, 300, 100}, {150, A::move, 250, 100}, {300, A::move, 150, 100}, {400, A::up, 100, 100}},
         -1,
         {move(300, 100), move(250, 100), move(150, 100), move(100, 100), kRightArrow}},
        {"a swipe to the right presses Left Arrow",
         {{0, A::down, 100, 100}, {150, A::move, 150, 100}, {300, A::move, 250, 100}, {400, A::up, 300, 100}},
         -1,
         {move(100, 100), move(150, 100), move(250, 100), move(300, 100), kLeftArrow}},
        {"a vertical swipe scrolls while it moves, then presses an arrow key",
         {{0, A::down, 100, 100}, {150, A::move, 100, 150}, {300, A::move, 100, 250}, {400, A::up, 100, 300}},
         -1,
         {move(100, 100), move(100, 150), move(100, 250), scroll(450, 0), move(100, 300), kLeftArrow}},
        {"moves within 0.1 s of the last step wait; the next step covers the whole slide",
         {{0, A::down, 100, 100}, {150, A::move, 100, 120}, {200, A::move, 100, 140}, {250, A::move, 100, 150},
          {260, A::move, 100, 160}},
         -1,
         {move(100, 100), move(100, 120), move(100, 140), move(100, 150), move(100, 160), scroll(180, 0)}},
        {"a first step as wide as it is high does not lock; the next one does",
         {{0, A::down, 100, 100}, {150, A::move, 100, 100}, {300, A::move, 130, 130}, {450, A::move, 140, 170},
          {600, A::move, 200, 171}},
         -1,
         {move(100, 100), move(100, 100), move(130, 130), move(140, 170), scroll(120, 30), move(200, 171),
          scroll(3, 180)}},
        {"a slide locked sideways never scrolls",
         {{0, A::down, 100, 100}, {150, A::move, 100, 100}, {300, A::move, 150, 110}, {450, A::move, 150, 300}},
         -1,
         {move(100, 100), move(100, 100), move(150, 110), move(150, 300)}},
        {"a slide upwards scrolls down",
         {{0, A::down, 100, 300}, {150, A::move, 100, 290}, {300, A::move, 100.9, 250.5}},
         -1,
         {move(100, 300), move(100, 290), move(100.9, 250.5), scroll(-148, 2)}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        input.calls.clear();
        MouseAction mouse(&input);
        play(mouse, testCase.touches, testCase.endAt);
        EXPECT_EQ(input.calls, testCase.expected);
        EXPECT_FALSE(mouse.isLongPressClick);
    }
}

TEST_F(MouseActionTest, AnnotationModePassesTouchesOnAsPressDragRelease)
{
    isAnnotationMode = true;
    MouseAction mouse(&input);
    play(mouse,
         {{0, A::down, 10, 10}, {5, A::move, 20, 20}, {10, A::move, 30, 30}, {20, A::up, 300, 300},
          {100, A::down, 10, 10}, {150, A::up, 10, 10}},
         2000);
    EXPECT_EQ(input.calls,
              (QStringList{move(10, 10), notice(10, 10), press(10, 10), move(20, 20), drag(20, 20), move(30, 30),
                           drag(30, 30), move(300, 300), release(300, 300), move(10, 10), notice(10, 10),
                           press(10, 10), move(10, 10), release(10, 10)}));
}

TEST_F(MouseActionTest, AfterARightClickTheNextTapClicksNothing)
{
    MouseAction mouse(&input);
    mouse.handleRightButton(50, 60, A::down);
    mouse.handleRightButton(55, 60, A::move);
    mouse.handleRightButton(55, 60, A::up);
    EXPECT_TRUE(mouse.isClickRightMouse);
    EXPECT_EQ(input.calls, (QStringList{move(50, 60), "button right down 50,60", move(55, 60), "drag right 55,60",
                                        move(55, 60), "button right up 55,60"}));
    input.calls.clear();
    play(mouse, {{0, A::down, 100, 100}, {50, A::up, 100, 100}, {1000, A::down, 200, 200}, {1050, A::up, 200, 200}});
    EXPECT_FALSE(mouse.isClickRightMouse);
    EXPECT_EQ(input.calls, QStringList({move(100, 100), move(100, 100)}) + tapCalls(200, 200));
}

TEST_F(MouseActionTest, WithoutPostingItSaysSoOnceAndDoesNothing)
{
    LogCapture log;
    input.injectorAvailable = false;
    MouseAction mouse(&input);
    play(mouse, {{0, A::down, 100, 100}, {50, A::up, 100, 100}, {100, A::longPress, 100, 100}});
    mouse.handleRightButton(1, 1, A::down);
    EXPECT_TRUE(input.calls.isEmpty());
    int reported = 0;
    for (const auto& line : log.lines())
        reported += line.find("[MouseAction] touches from the board cannot move the pointer") == 0;
    EXPECT_EQ(reported, 1);

    MouseAction unwired;
    unwired.handle(1, 1, A::down);
    EXPECT_TRUE(input.calls.isEmpty());
}

TEST_F(MouseActionTest, AScrollQueuedForABridgeThatIsGoneIsDropped)
{
    {
        MouseAction mouse(&input);
        const Duration start = clock.clock.now();
        mouse.handle(100, 100, A::down);
        clock.clock.advance(start + Duration(150) - clock.clock.now());
        mouse.handle(100, 150, A::move);
        clock.clock.advance(start + Duration(300) - clock.clock.now());
        // This step's scroll waits on the main queue while the bridge goes.
        mouse.handle(100, 250, A::move);
    }
    pump(50);
    EXPECT_EQ(input.calls, QStringList({move(100, 100), move(100, 150), move(100, 250)}));
}
