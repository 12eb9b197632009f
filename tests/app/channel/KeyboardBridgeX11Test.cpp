// The keyboard bridge end to end on an X server of the test's own: the board's "keyboard" messages over
// a real session press keys that an X client receives, and keys typed on the X desktop (xdotool) reach
// the board as "keyboard" messages.

#include "app/channel/IncomingServices.h"
#include "app/channel/KeyboardManger.h"
#include "app/channel/ReverseControl.h"
#include "app/channel/SocketManager.h"
#include "app/core/HomeManger.h"

#include "platform/input/X11InputInjector.h"
#include "platform/input/X11KeyTap.h"

#include "ChannelWaits.h"
#include "FakeBoard.h"
#include "PrivateXServer.h"
#include "QtPrinters.h"
#include "TestUtil.h"
#include "XServerTest.h"

#include <gtest/gtest.h>

using namespace lc;
using namespace lc::test;

namespace {

QJsonObject keyboardMessage(const char* name)
{
    return QJsonObject{{"type", "keyboard"}, {"action", QString::fromLatin1(name)}};
}

class KeyboardBridgeX11Test : public XServerTest {
protected:
    void SetUp() override
    {
        XServerTest::SetUp();
        if (!ready())
            return;
        connect(server.display().toLatin1());
    }

    void TearDown() override
    {
        keyboard.reset();
        session.reset();
        HomeManger::resetShared();
    }

    // A session to the fake board whose "keyboard" messages go to a bridge on `display`.
    void connect(const QByteArray& display)
    {
        HomeManger::resetShared();
        injector = std::make_unique<X11InputInjector>(display);
        tap = std::make_unique<X11KeyTap>(display);
        session = std::make_unique<SocketManager>();
        keyboard = std::make_unique<KeyboardManger>([this](const QJsonObject& message) { session->send(message); });
        keyboard->setInput(tap.get(), injector.get());
        IncomingServices services = IncomingServices::applicationDefaults();
        services.keySimulator = keyboard.get();
        session->setApplicationServices(std::move(services));
        board.script().greetAtOnce = true;
        ASSERT_TRUE(board.listen());
        session->advance(ConnectionEvent::attemptWanted);
        session->connectTo(QStringLiteral("127.0.0.1"), board.port(), QStringLiteral("Board Sim"));
        ASSERT_TRUE(waitUntil([&] { return session->isSocketConnected(); }));
        ASSERT_TRUE(board.waitForClient());
        ASSERT_TRUE(waitForAdmission(*session));
    }

    void type(const QStringList& keys)
    {
        ASSERT_TRUE(runXTool(server, QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys).has_value());
    }

    QStringList keysAtTheBoard() const
    {
        QStringList names;
        for (const auto& message : board.messages(QStringLiteral("keyboard")))
            names.append(message.value(QStringLiteral("action")).toString());
        return names;
    }

    ManualClockScope clock;
    FakeBoard board;
    std::unique_ptr<X11InputInjector> injector;
    std::unique_ptr<X11KeyTap> tap;
    std::unique_ptr<SocketManager> session;
    std::unique_ptr<KeyboardManger> keyboard;
};

} // namespace

TEST_F(KeyboardBridgeX11Test, TheBoardTypesHereOnlyDuringAReverseControlSession)
{
    LogCapture log;
    const std::string refused = "[SocketManager] key press from the board ignored: no reverse control session";
    const auto refusals = [&] {
        const auto lines = log.lines();
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(refused) == 0; });
    };
    board.sendJson(keyboardMessage("VK_A"));
    ASSERT_TRUE(waitUntil([&] { return refusals() == 1; }));
    {
        ReverseControlSession cast;
        for (const char* name : {"VK_LPARENTHESIS", "VK_CONTROL_C", "VK_RETURN", "vk_return", "VK_SHIFT"})
            board.sendJson(keyboardMessage(name));
        const QStringList expected{"press Shift_L", "press parenleft shift", "release parenleft shift",
                                   "release Shift_L shift", "press Control_L", "press c control",
                                   "release c control", "release Control_L control", "press Return",
                                   "release Return", "press Shift_L", "release Shift_L shift"};
        ASSERT_TRUE(probe->waitForClicksAndKeys(static_cast<int>(expected.size())));
        EXPECT_EQ(probe->clicksAndKeys(), expected);
    }
    probe->clear();
    board.sendJson(keyboardMessage("VK_B"));
    ASSERT_TRUE(waitUntil([&] { return refusals() == 2; }));
    ReverseControlSession boardView;
    board.sendJson(keyboardMessage("VK_TAB"));
    ASSERT_TRUE(probe->waitForClicksAndKeys(2));
    EXPECT_EQ(probe->clicksAndKeys(), (QStringList{"press Tab", "release Tab"}));
}

TEST_F(KeyboardBridgeX11Test, KeysTypedHereReachTheBoardOnlyWhileForwarding)
{
    type({"a"});
    keyboard->start();
    ASSERT_TRUE(keyboard->isForwarding());
    // Caps Lock locked and unlocked alone is a key; a key typed while it is locked has no name.
    type({"shift+9", "ctrl+c", "Caps_Lock", "Caps_Lock", "Caps_Lock", "a", "Caps_Lock", "Shift_L", "Print"});
    const QStringList expected{"VK_LPARENTHESIS", "VK_CONTROL_C", "VK_CAPITAL", "VK_SHIFT", "VK_PRINT"};
    ASSERT_TRUE(waitUntil([&] { return keysAtTheBoard().size() >= expected.size(); }, 10000));
    EXPECT_EQ(keysAtTheBoard(), expected);
    // The keys still reach the window that has the focus.
    EXPECT_TRUE(probe->events().contains(QStringLiteral("press parenleft shift")));

    keyboard->stop();
    type({"b"});
    keyboard->start();
    type({"Tab"});
    ASSERT_TRUE(waitUntil([&] { return keysAtTheBoard().size() > expected.size(); }, 10000));
    EXPECT_EQ(keysAtTheBoard(), expected + QStringList{"VK_TAB"});
}

TEST_F(KeyboardBridgeX11Test, TheBoardsKeysAreNotSentBackWhileForwarding)
{
    keyboard->start();
    ReverseControlSession cast;
    board.sendJson(keyboardMessage("VK_LPARENTHESIS"));
    board.sendJson(keyboardMessage("VK_SHIFT"));
    ASSERT_TRUE(probe->waitForClicksAndKeys(6));
    type({"z"});
    ASSERT_TRUE(waitUntil([&] { return !keysAtTheBoard().isEmpty(); }, 10000));
    EXPECT_EQ(keysAtTheBoard(), QStringList{"VK_Z"});
}

TEST(KeyboardBridgeWithoutXTestX11Test, TheBoardsKeysAreRefusedWithALogLine)
{
    PrivateXServer server({QStringLiteral("-extension"), QStringLiteral("XTEST")});
    if (!server.start())
        GTEST_SKIP() << "no Xvfb on this machine";
    ManualClockScope clock;
    LogCapture log;
    FakeBoard board;
    board.script().greetAtOnce = true;
    ASSERT_TRUE(board.listen());
    X11InputInjector injector(server.display().toLatin1());
    SocketManager session;
    KeyboardManger keyboard([&](const QJsonObject& message) { session.send(message); });
    keyboard.setInput(nullptr, &injector);
    IncomingServices services = IncomingServices::applicationDefaults();
    services.keySimulator = &keyboard;
    session.setApplicationServices(std::move(services));
    session.advance(ConnectionEvent::attemptWanted);
    session.connectTo(QStringLiteral("127.0.0.1"), board.port(), QStringLiteral("Board Sim"));
    ASSERT_TRUE(waitUntil([&] { return session.isSocketConnected(); }));
    ASSERT_TRUE(waitForAdmission(session));
    ReverseControlSession cast;
    board.sendJson(keyboardMessage("VK_A"));
    board.sendJson(keyboardMessage("VK_B"));
    ASSERT_TRUE(waitUntil([&] { return log.contains("[KeyboardManger] keys from the board cannot be pressed"); }));
    EXPECT_TRUE(log.contains("no XTEST extension"));
    keyboard.start();
    EXPECT_FALSE(keyboard.isForwarding());
    EXPECT_TRUE(log.contains("[KeyboardManger] keys typed here cannot reach the board"));
    EXPECT_TRUE(session.isSocketConnected());
    HomeManger::resetShared();
}
