// The mouse bridge end to end on an X server of the test's own: the board's touches become real pointer
// events and arrow keys that an X client receives; the pointer's position is read back with xdotool.
// Time is the test's (a manual clock), so the double-tap intervals are exact.

#include "app/channel/MouseAction.h"

#include "platform/input/X11InputInjector.h"

#include "PrivateXServer.h"
#include "QtPrinters.h"
#include "TestUtil.h"
#include "TouchScript.h"
#include "XServerTest.h"

#include <gtest/gtest.h>

using namespace lc;
using namespace lc::test;

namespace {

using A = TouchAction;

QString down(int x, int y)
{
    return QStringLiteral("button 1 down %1,%2").arg(x).arg(y);
}

QString up(int x, int y)
{
    return QStringLiteral("button 1 up %1,%2").arg(x).arg(y);
}

class MouseBridgeX11Test : public XServerTest {
protected:
    void SetUp() override
    {
        isAnnotationMode = false;
        XServerTest::SetUp();
        if (!ready())
            return;
        injector = std::make_unique<X11InputInjector>(server.display().toLatin1());
    }

    void TearDown() override { isAnnotationMode = false; }

    void play(MouseAction& mouse, const std::vector<Touch>& touches, int endAt)
    {
        playTouches(clock.clock, mouse, touches, endAt);
    }

    // Marks the end of what a gesture posted: everything before it has arrived once it has.
    void finish()
    {
        ASSERT_TRUE(injector->pressKey(keysym::kEscape, 0));
        ASSERT_TRUE(waitUntil([&] { return probe->clicksAndKeys().contains(QStringLiteral("release Escape")); }, 10000));
    }

    QStringList clicksAndKeysBeforeTheMark()
    {
        QStringList events = probe->clicksAndKeys();
        events.removeAll(QStringLiteral("press Escape"));
        events.removeAll(QStringLiteral("release Escape"));
        return events;
    }

    ManualClockScope clock;
    std::unique_ptr<X11InputInjector> injector;
};

} // namespace

TEST_F(MouseBridgeX11Test, GesturesArriveAsPointerEventsAndKeys)
{
    struct Case {
        const char* name;
        std::vector<Touch> touches;
        QStringList expected;
        QString pointerAtEnd;
    };
    const QStringList wheelUp{"button 4 down 300,280", "button 4 up 300,280"};
    const std::vector<Case> cases = {
        {"hover moves the pointer", {{0, A::hover, 640, 400}}, {}, "x:640 y:400"},
        {"a tap clicks where the finger came down",
         {{0, A::down, 200, 150}, {60, A::up, 220, 160}},
         {down(200, 150), up(200, 150)},
         "x:200 y:150"},
        {"downs 499 ms apart: the second press is held until its up",
         {{0, A::down, 200, 150}, {40, A::up, 200, 150}, {499, A::down, 200, 150}, {540, A::up, 210, 150}},
         {down(200, 150), up(200, 150), down(200, 150), up(210, 150)},
         "x:210 y:150"},
        {"downs 500 ms apart: still a double click",
         {{0, A::down, 200, 150}, {40, A::up, 200, 150}, {500, A::down, 200, 150}, {540, A::up, 210, 150}},
         {down(200, 150), up(200, 150), down(200, 150), up(210, 150)},
         "x:210 y:150"},
        {"downs 501 ms apart: two clicks at the down point",
         {{0, A::down, 200, 150}, {40, A::up, 200, 150}, {501, A::down, 200, 150}, {540, A::up, 210, 150}},
         {down(200, 150), up(200, 150), down(200, 150), up(200, 150)},
         "x:200 y:150"},
        {"a long press drags to where the finger is lifted",
         {{0, A::down, 100, 100}, {600, A::longPress, 104, 100}, {700, A::move, 250, 200}, {800, A::move, 400, 300},
          {900, A::up, 400, 300}},
         {down(104, 100), up(400, 300)},
         "x:400 y:300"},
        {"a slide downwards turns the wheel up",
         {{0, A::down, 300, 200}, {150, A::move, 300, 210}, {300, A::move, 300, 280}},
         wheelUp + wheelUp + wheelUp + wheelUp,
         "x:300 y:280"},
        {"a swipe to the left presses Right Arrow",
         {{0, A::down, 600, 300}, {150, A::move, 500, 300}, {300, A::move, 400, 300}, {400, A::up, 300, 300}},
         {"press Right", "release Right"},
         "x:300 y:300"},
        {"a swipe to the right presses Left Arrow",
         {{0, A::down, 300, 300}, {400, A::up, 600, 300}},
         {"press Left", "release Left"},
         "x:600 y:300"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        probe->clear();
        MouseAction mouse(injector.get());
        play(mouse, testCase.touches, testCase.touches.back().at + 2000);
        finish();
        EXPECT_EQ(clicksAndKeysBeforeTheMark(), testCase.expected);
        EXPECT_EQ(pointerFromXdotool(), testCase.pointerAtEnd);
    }
}

TEST_F(MouseBridgeX11Test, TheDragOfALongPressHoldsTheButton)
{
    MouseAction mouse(injector.get());
    play(mouse, {{0, A::down, 100, 100}, {600, A::longPress, 100, 100}, {700, A::move, 250, 200}, {800, A::up, 250, 200}}, 800);
    finish();
    EXPECT_TRUE(probe->events().contains(QStringLiteral("motion 250,200 button1")));
}

TEST_F(MouseBridgeX11Test, InAnnotationModeTouchesPressDragAndRelease)
{
    isAnnotationMode = true;
    MouseAction mouse(injector.get());
    play(mouse, {{0, A::down, 50, 60}, {5, A::move, 80, 90}, {10, A::move, 120, 90}, {15, A::up, 500, 90}}, 2000);
    finish();
    EXPECT_EQ(clicksAndKeysBeforeTheMark(), (QStringList{down(50, 60), up(500, 90)}));
    EXPECT_TRUE(probe->events().contains(QStringLiteral("motion 120,90 button1")));
}

TEST(MouseBridgeWithoutXTestX11Test, TouchesAreDroppedWithALogLine)
{
    PrivateXServer server({QStringLiteral("-extension"), QStringLiteral("XTEST")});
    if (!server.start())
        GTEST_SKIP() << "no Xvfb on this machine";
    LogCapture log;
    X11InputInjector injector(server.display().toLatin1());
    MouseAction mouse(&injector);
    mouse.handle(10, 10, TouchAction::down);
    mouse.handle(10, 10, TouchAction::up);
    EXPECT_TRUE(log.contains("[InputInjector]"));
    EXPECT_TRUE(log.contains("[MouseAction] touches from the board cannot move the pointer"));
}
