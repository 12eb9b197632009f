// Keys typed on the X desktop (by xdotool, through the server's own input path) reach the tap in
// order, with the modifier state kept from the raw events.

#include "platform/input/X11KeyTap.h"

#include "PrivateXServer.h"
#include "QtPrinters.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

using namespace lc;
using namespace lc::test;

namespace {

QString describe(const KeyTapEvent& event)
{
    return QStringLiteral("%1 0x%2 %3")
        .arg(event.kind == KeyTapEvent::Kind::keyDown ? "down" : "flags")
        .arg(event.key, 0, 16)
        .arg(event.modifiers);
}

QString down(KeySym key, KeyModifiers modifiers)
{
    return describe({KeyTapEvent::Kind::keyDown, key, modifiers});
}

QString flags(KeySym key, KeyModifiers modifiers)
{
    return describe({KeyTapEvent::Kind::flagsChanged, key, modifiers});
}

class X11KeyTapX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server.start())
            GTEST_SKIP() << "no Xvfb on this machine";
        tap = std::make_unique<X11KeyTap>(server.display().toLatin1());
        ASSERT_TRUE(tap->isWatchingAvailable());
    }

    bool start()
    {
        return tap->start([this](const KeyTapEvent& event) { seen.append(describe(event)); });
    }

    // Types with xdotool, as a person at this computer's keyboard would.
    void type(const QStringList& keys)
    {
        ASSERT_TRUE(runXTool(server, QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys).has_value());
    }

    bool waitForEvents(int count) { return waitUntil([&] { return seen.size() >= count; }, 10000); }

    PrivateXServer server;
    std::unique_ptr<X11KeyTap> tap;
    QStringList seen;
};

} // namespace

TEST_F(X11KeyTapX11Test, ReportsKeysAndModifierChangesInOrder)
{
    struct Case {
        const char* name;
        QStringList keys;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"a plain key", {"a"}, {down('a', 0)}},
        {"Shift+9", {"shift+9"},
         {flags(keysym::kShiftL, kShiftModifier), down('9', kShiftModifier), flags(keysym::kShiftL, 0)}},
        {"Control+C", {"ctrl+c"},
         {flags(keysym::kControlL, kControlModifier), down('c', kControlModifier), flags(keysym::kControlL, 0)}},
        {"a lone Shift", {"Shift_L"}, {flags(keysym::kShiftL, kShiftModifier), flags(keysym::kShiftL, 0)}},
        {"Caps Lock on, a key, Caps Lock off", {"Caps_Lock", "a", "Caps_Lock"},
         {flags(keysym::kCapsLock, kCapsLockModifier), down('a', kCapsLockModifier), flags(keysym::kCapsLock, 0)}},
        {"the keypad's 0 key is its digit", {"KP_Insert"}, {down(keysym::keypadDigit(0), 0)}},
        {"arrows and function keys", {"Left", "F5"}, {down(keysym::kLeft, 0), down(keysym::function(5), 0)}},
    };
    ASSERT_TRUE(start());
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        seen.clear();
        type(testCase.keys);
        ASSERT_TRUE(waitForEvents(static_cast<int>(testCase.expected.size())));
        // The next key shows that nothing else came.
        type({"Tab"});
        ASSERT_TRUE(waitForEvents(static_cast<int>(testCase.expected.size()) + 1));
        EXPECT_EQ(seen, testCase.expected + QStringList{down(keysym::kTab, 0)});
    }
}

TEST_F(X11KeyTapX11Test, StoppedItReportsNothing)
{
    ASSERT_TRUE(start());
    EXPECT_TRUE(tap->isRunning());
    tap->stop();
    EXPECT_FALSE(tap->isRunning());
    type({"a"});
    ASSERT_TRUE(start());
    type({"b"});
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(seen, QStringList{down('b', 0)});
    tap->stop();
    tap->stop();
}

TEST_F(X11KeyTapX11Test, ModifiersHeldWhenWatchingBeginsCount)
{
    ASSERT_TRUE(runXTool(server, QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("shift")}).has_value());
    ASSERT_TRUE(start());
    type({"9"});
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(seen.first(), down('9', kShiftModifier));
}

TEST(X11KeyTapWithoutDisplayTest, LogsOnceAndDoesNotStart)
{
    LogCapture log;
    X11KeyTap tap(QByteArrayLiteral(":65431"));
    EXPECT_FALSE(tap.isWatchingAvailable());
    EXPECT_FALSE(tap.start([](const KeyTapEvent&) {}));
    EXPECT_FALSE(tap.isRunning());
    tap.stop();
    int reported = 0;
    for (const auto& line : log.lines())
        reported += line.find("[KeyTap] cannot open the X display") == 0;
    EXPECT_EQ(reported, 1);
}
