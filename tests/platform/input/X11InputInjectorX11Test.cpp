// Keys and pointer events posted through XTEST arrive in an X client of the test as a desktop's
// applications would see them; the pointer's position is read back with xdotool.

#include "platform/input/X11InputInjector.h"

#include "PrivateXServer.h"
#include "QtPrinters.h"
#include "TestUtil.h"
#include "XServerTest.h"

#include <gtest/gtest.h>

using namespace lc;
using namespace lc::test;

namespace {

class X11InputInjectorX11Test : public XServerTest {
protected:
    void SetUp() override
    {
        XServerTest::SetUp();
        if (!ready())
            return;
        injector = std::make_unique<X11InputInjector>(server.display().toLatin1());
        ASSERT_TRUE(injector->isPostingAvailable());
    }

    std::unique_ptr<X11InputInjector> injector;
};

} // namespace

TEST_F(X11InputInjectorX11Test, KeysArriveWithTheirModifiersHeld)
{
    struct Case {
        const char* name;
        KeySym key;
        KeyModifiers modifiers;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"Return", keysym::kReturn, 0, {"press Return", "release Return"}},
        {"Shift+9 types a parenthesis", keysym::latin('9'), kShiftModifier,
         {"press Shift_L", "press parenleft shift", "release parenleft shift", "release Shift_L shift"}},
        {"Control+C", keysym::latin('c'), kControlModifier,
         {"press Control_L", "press c control", "release c control", "release Control_L control"}},
        {"a lone Shift", keysym::kShiftL, 0, {"press Shift_L", "release Shift_L shift"}},
        {"keypad 0", keysym::keypadDigit(0), 0, {"press KP_Insert", "release KP_Insert"}},
        {"volume up", keysym::kAudioRaiseVolume, 0, {"press XF86AudioRaiseVolume", "release XF86AudioRaiseVolume"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        probe->clear();
        ASSERT_TRUE(injector->pressKey(testCase.key, testCase.modifiers));
        ASSERT_TRUE(probe->waitForClicksAndKeys(static_cast<int>(testCase.expected.size())));
        EXPECT_EQ(probe->clicksAndKeys(), testCase.expected);
    }
}

TEST_F(X11InputInjectorX11Test, AKeyThatIsNotOnTheKeyboardPostsNothing)
{
    EXPECT_FALSE(injector->pressKey(keysym::function(35), 0));
    // Something that does arrive shows that nothing came before it.
    ASSERT_TRUE(injector->pressKey(keysym::kTab, 0));
    ASSERT_TRUE(probe->waitForClicksAndKeys(2));
    EXPECT_EQ(probe->clicksAndKeys(), (QStringList{"press Tab", "release Tab"}));
}

TEST_F(X11InputInjectorX11Test, PointerMovesPressesAndDrags)
{
    injector->moveCursor(QPointF(100, 200));
    EXPECT_TRUE(waitUntil([&] { return pointerFromXdotool() == QStringLiteral("x:100 y:200"); }));

    injector->postMouseButton(MouseButton::left, true, QPointF(300.4, 400.6), 1);
    injector->postMouseDrag(MouseButton::left, QPointF(350, 420));
    injector->postMouseButton(MouseButton::left, false, QPointF(350, 420), 1);
    injector->postMouseButton(MouseButton::right, true, QPointF(10, 20), 1);
    injector->postMouseButton(MouseButton::right, false, QPointF(10, 20), 1);
    ASSERT_TRUE(probe->waitForClicksAndKeys(4));
    EXPECT_EQ(probe->clicksAndKeys(), (QStringList{"button 1 down 300,401", "button 1 up 350,420",
                                                   "button 3 down 10,20", "button 3 up 10,20"}));
    EXPECT_TRUE(probe->events().contains(QStringLiteral("motion 350,420 button1")));
    EXPECT_EQ(pointerFromXdotool(), QStringLiteral("x:10 y:20"));
    EXPECT_EQ(probe->pointer(), QPoint(10, 20));
}

TEST_F(X11InputInjectorX11Test, ScrollPixelsBecomeWheelSteps)
{
    struct Case {
        const char* name;
        int vertical;
        int horizontal;
        QStringList expected;
    };
    const QStringList up{"button 4 down 0,0", "button 4 up 0,0"};
    const QStringList downStep{"button 5 down 0,0", "button 5 up 0,0"};
    const QStringList left{"button 6 down 0,0", "button 6 up 0,0"};
    const QStringList right{"button 7 down 0,0", "button 7 up 0,0"};
    const std::vector<Case> cases = {
        {"two steps up, 20 pixels kept", 120, 0, up + up},
        {"the kept pixels make the next step", 30, 0, up},
        {"less than a step", 49, 0, {}},
        {"a change of direction forgets the rest", -100, 0, downStep + downStep},
        {"to the left", 0, 50, left},
        {"to the right", 0, -50, right},
    };
    injector->moveCursor(QPointF(0, 0));
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        probe->clear();
        injector->postScroll(testCase.vertical, testCase.horizontal);
        // Tab marks the end of what the scroll posted.
        ASSERT_TRUE(injector->pressKey(keysym::kTab, 0));
        ASSERT_TRUE(probe->waitForClicksAndKeys(static_cast<int>(testCase.expected.size()) + 2));
        EXPECT_EQ(probe->clicksAndKeys(), testCase.expected + QStringList({"press Tab", "release Tab"}));
    }
}

TEST(X11InputInjectorWithoutXTestX11Test, LogsOnceAndPostsNothing)
{
    PrivateXServer server({QStringLiteral("-extension"), QStringLiteral("XTEST")});
    if (!server.start())
        GTEST_SKIP() << "no Xvfb on this machine";
    LogCapture log;
    X11InputInjector injector(server.display().toLatin1());
    EXPECT_FALSE(injector.isPostingAvailable());
    EXPECT_FALSE(injector.pressKey(keysym::kReturn, 0));
    injector.moveCursor(QPointF(5, 5));
    injector.postMouseButton(MouseButton::left, true, QPointF(5, 5), 1);
    injector.postScroll(100, 0);
    int reported = 0;
    for (const auto& line : log.lines())
        reported += line.find("[InputInjector]") == 0 && line.find("no XTEST extension") != std::string::npos;
    EXPECT_EQ(reported, 1);
}

TEST(X11InputInjectorWithoutDisplayTest, LogsOnceAndPostsNothing)
{
    LogCapture log;
    // A display that no server answers, as in a Wayland session without X access.
    X11InputInjector injector(QByteArrayLiteral(":65431"));
    EXPECT_FALSE(injector.isPostingAvailable());
    EXPECT_FALSE(injector.pressKey(keysym::kReturn, 0));
    injector.moveCursor(QPointF(5, 5));
    int reported = 0;
    for (const auto& line : log.lines())
        reported += line.find("[InputInjector] cannot open the X display") == 0;
    EXPECT_EQ(reported, 1);
}
