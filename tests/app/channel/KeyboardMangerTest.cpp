// The keyboard bridge against the input layer's recording double: which keys typed here go to the board
// under which names, which keys the board's names press here, and when the bridge listens at all.

#include "app/channel/KeyboardManger.h"

#include "RecordingInput.h"

#include "QtPrinters.h"
#include "TestUtil.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <thread>

using namespace lc;
using namespace lc::test;

namespace {

using Kind = KeyTapEvent::Kind;

KeyTapEvent down(KeySym key, KeyModifiers modifiers = 0)
{
    return {Kind::keyDown, key, modifiers};
}

KeyTapEvent flags(KeySym key, KeyModifiers modifiers)
{
    return {Kind::flagsChanged, key, modifiers};
}

// A modifier key pressed and released alone.
std::vector<KeyTapEvent> alone(KeySym key, KeyModifiers modifier)
{
    return {flags(key, modifier), flags(key, 0)};
}

constexpr KeySym kA = keysym::latin('a');
constexpr KeyModifiers kShift = kShiftModifier;
constexpr KeyModifiers kControl = kControlModifier;
constexpr KeyModifiers kCaps = kCapsLockModifier;

class KeyboardMangerTest : public ::testing::Test {
protected:
    void SetUp() override { keyboard.setInput(&input, &input); }

    void play(const std::vector<KeyTapEvent>& events)
    {
        for (const auto& event : events)
            input.play(event);
    }

    // The "action" of every message sent, in order.
    QStringList sentNames() const
    {
        QStringList names;
        for (const auto& message : sent)
            names.append(message.value(QStringLiteral("action")).toString());
        return names;
    }

    // Presses the named key and waits until the press has been handled (it runs on the main queue).
    void simulate(const QString& name)
    {
        keyboard.simulateKey(name);
        keyboard.simulateKey(QStringLiteral("VK_ESCAPE"));
        const QString marker = RecordingInput::keyText(keysym::kEscape, 0);
        ASSERT_TRUE(waitUntil([&] { return input.calls.contains(marker); }));
        input.calls.removeOne(marker);
    }

    RecordingInput input;
    std::vector<QJsonObject> sent;
    KeyboardManger keyboard{[this](const QJsonObject& message) { sent.push_back(message); }};
};

} // namespace

TEST_F(KeyboardMangerTest, KeysTypedHereGoToTheBoardByName)
{
    struct Case {
        const char* name;
        std::vector<KeyTapEvent> events;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"A alone", {down(kA)}, {"VK_A"}},
        {"Shift+9", {flags(keysym::kShiftL, kShift), down('9', kShift), flags(keysym::kShiftL, 0)}, {"VK_LPARENTHESIS"}},
        {"Shift+A has no name", {flags(keysym::kShiftL, kShift), down(kA, kShift), flags(keysym::kShiftL, 0)}, {}},
        {"Control+C, the copy chord", {flags(keysym::kControlL, kControl), down('c', kControl), flags(keysym::kControlL, 0)},
         {"VK_CONTROL_C"}},
        {"Control+Space", {flags(keysym::kControlR, kControl), down(' ', kControl), flags(keysym::kControlR, 0)},
         {"VK_CONTROL_SPACE"}},
        {"Alt+E", {flags(keysym::kAltL, kAltModifier), down('e', kAltModifier), flags(keysym::kAltL, 0)}, {}},
        {"Super+A", {flags(keysym::kSuperL, kSuperModifier), down(kA, kSuperModifier), flags(keysym::kSuperL, 0)}, {}},
        {"Shift+Control+S, Control let go first",
         {flags(keysym::kShiftL, kShift), flags(keysym::kControlL, kShift | kControl), down('s', kShift | kControl),
          flags(keysym::kControlL, kShift), flags(keysym::kShiftL, 0)},
         {}},
        {"Shift+Control+S, Shift let go first",
         {flags(keysym::kShiftL, kShift), flags(keysym::kControlL, kShift | kControl), down('s', kShift | kControl),
          flags(keysym::kShiftL, kControl), flags(keysym::kControlL, 0)},
         {}},
        {"Control+C, then Control and Shift alone",
         {flags(keysym::kControlL, kControl), down('c', kControl), flags(keysym::kControlL, 0),
          flags(keysym::kShiftR, kShift), flags(keysym::kShiftR, 0)},
         {"VK_CONTROL_C", "VK_RSHIFT"}},
        {"a key while Caps Lock is on", {flags(keysym::kCapsLock, kCaps), down(kA, kCaps), flags(keysym::kCapsLock, 0)},
         {}},
        {"Caps Lock on and off alone", {flags(keysym::kCapsLock, kCaps), flags(keysym::kCapsLock, 0)}, {"VK_CAPITAL"}},
        {"a lone left Shift at its release", alone(keysym::kShiftL, kShift), {"VK_SHIFT"}},
        {"a lone right Shift", alone(keysym::kShiftR, kShift), {"VK_RSHIFT"}},
        {"a lone Control", alone(keysym::kControlL, kControl), {"VK_CONTROL"}},
        {"a lone right Control", alone(keysym::kControlR, kControl), {"VK_RCONTROL"}},
        {"a lone Alt", alone(keysym::kAltL, kAltModifier), {"VK_MENU"}},
        {"a lone right Alt", alone(keysym::kAltR, kAltModifier), {"VK_RMENU"}},
        {"a lone left logo key", alone(keysym::kSuperL, kSuperModifier), {"VK_LWIN"}},
        {"a lone right logo key", alone(keysym::kSuperR, kSuperModifier), {"VK_RWIN"}},
        {"Shift held over a 1 sends only the symbol",
         {flags(keysym::kShiftL, kShift), down('1', kShift), flags(keysym::kShiftL, 0)}, {"VK_EXCLAMATION"}},
        {"Control pressed and released inside Shift: the last release names Shift",
         {flags(keysym::kShiftL, kShift), flags(keysym::kControlL, kShift | kControl), flags(keysym::kControlL, kShift),
          flags(keysym::kShiftL, 0)},
         {"VK_SHIFT"}},
        {"Print is VK_PRINT, never VK_SNAPSHOT", {down(keysym::kPrint)}, {"VK_PRINT"}},
        {"Insert and Help", {down(keysym::kInsert), down(keysym::kHelp)}, {"VK_INSERT", "VK_HELP"}},
        {"arrows", {down(keysym::kLeft), down(keysym::kUp), down(keysym::kRight), down(keysym::kDown)},
         {"VK_LEFT", "VK_UP", "VK_RIGHT", "VK_DOWN"}},
        {"keypad", {down(keysym::keypadDigit(0)), down(keysym::kKpDecimal), down(keysym::kNumLock)},
         {"VK_NUMPAD0", "VK_DECIMAL", "VK_NUMLOCK"}},
        {"a key the board has no name for", {down(keysym::function(21)), down(0xe9)}, {}},
    };
    keyboard.start();
    ASSERT_TRUE(keyboard.isForwarding());
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        sent.clear();
        keyboard.needPressFlags = 0;
        play(testCase.events);
        EXPECT_EQ(sentNames(), testCase.expected);
        EXPECT_EQ(keyboard.needPressFlags, 0u);
    }
}

TEST_F(KeyboardMangerTest, TheMessageCarriesTypeAndActionOnly)
{
    keyboard.start();
    play({down(keysym::kReturn)});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(QJsonDocument(sent.front()).toJson(QJsonDocument::Compact),
              QByteArrayLiteral("{\"action\":\"VK_RETURN\",\"type\":\"keyboard\"}"));
}

TEST_F(KeyboardMangerTest, ForwardsOnlyBetweenStartAndStop)
{
    play({down(kA)});
    EXPECT_FALSE(keyboard.isForwarding());
    keyboard.start();
    keyboard.start();
    EXPECT_EQ(input.starts, 1);
    play({down('b')});
    keyboard.stop();
    keyboard.stop();
    EXPECT_EQ(input.stops, 1);
    EXPECT_FALSE(keyboard.isForwarding());
    play({down('c')});
    // One tap however often it was started: each key goes out once.
    EXPECT_EQ(sentNames(), QStringList{"VK_B"});
}

TEST_F(KeyboardMangerTest, TheBoardsNamesPressKeysHere)
{
    struct Case {
        const char* name;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"VK_LPARENTHESIS", {RecordingInput::keyText('9', kShift)}},
        {"VK_CONTROL_C", {RecordingInput::keyText('c', kControl)}},
        {"VK_SHIFT", {RecordingInput::keyText(keysym::kShiftL, 0)}},
        {"VK_CAPITAL", {RecordingInput::keyText(keysym::kCapsLock, 0)}},
        {"VK_A", {RecordingInput::keyText(kA, 0)}},
        {"VK_SNAPSHOT", {RecordingInput::keyText(keysym::kPrint, 0)}},
        {"vk_a", {}},
        {"VK_A ", {}},
        {"VK_NOT_A_KEY", {}},
        {"", {}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        input.calls.clear();
        simulate(QString::fromLatin1(testCase.name));
        EXPECT_EQ(input.calls, testCase.expected);
    }
}

// A name from the channel's thread is pressed on the main queue; a bridge gone by then presses nothing.
TEST_F(KeyboardMangerTest, APressQueuedFromAnotherThreadGoesWithTheBridge)
{
    {
        KeyboardManger gone{[](const QJsonObject&) {}};
        gone.setInput(&input, &input);
        std::thread channel([&] { gone.simulateKey(QStringLiteral("VK_A")); });
        channel.join();
    }
    pump(50);
    EXPECT_TRUE(input.calls.isEmpty());

    std::thread channel([&] { keyboard.simulateKey(QStringLiteral("VK_A")); });
    channel.join();
    ASSERT_TRUE(waitUntil([&] { return !input.calls.isEmpty(); }));
    EXPECT_EQ(input.calls, QStringList({RecordingInput::keyText(kA, 0)}));
}

TEST_F(KeyboardMangerTest, TheBoardsKeysDoNotGoBackToIt)
{
    keyboard.start();
    simulate(QStringLiteral("VK_LPARENTHESIS"));
    // What the tap sees of that press (and of the marker key) is the board's own typing.
    play({flags(keysym::kShiftL, kShift), down('9', kShift), flags(keysym::kShiftL, 0), down(keysym::kEscape)});
    simulate(QStringLiteral("VK_CONTROL_V"));
    play({flags(keysym::kControlL, kControl)});
    // A key typed here in the middle of the board's press still goes out.
    play({down('x', kControl)});
    play({down('v', kControl), flags(keysym::kControlL, 0), down(keysym::kEscape)});
    play({down(kA)});
    EXPECT_EQ(sentNames(), (QStringList{"VK_CONTROL_X", "VK_A"}));
    EXPECT_EQ(keyboard.needPressFlags, 0u);
}

TEST_F(KeyboardMangerTest, WithoutAKeyTapItSaysSoOnceAndStaysIdle)
{
    LogCapture log;
    input.tapAvailable = false;
    keyboard.start();
    keyboard.start();
    EXPECT_FALSE(keyboard.isForwarding());
    EXPECT_EQ(input.starts, 0);
    int reported = 0;
    for (const auto& line : log.lines())
        reported += line.find("[KeyboardManger] keys typed here cannot reach the board") == 0;
    EXPECT_EQ(reported, 1);
}

TEST_F(KeyboardMangerTest, WithoutPostingItSaysSoOnceAndPressesNothing)
{
    LogCapture log;
    input.injectorAvailable = false;
    keyboard.simulateKey(QStringLiteral("VK_A"));
    keyboard.simulateKey(QStringLiteral("VK_B"));
    // The presses run on the main queue.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(input.calls.isEmpty());
    int reported = 0;
    for (const auto& line : log.lines())
        reported += line.find("[KeyboardManger] keys from the board cannot be pressed") == 0;
    EXPECT_EQ(reported, 1);
}

TEST_F(KeyboardMangerTest, NoKeyReachesTheLog)
{
    LogCapture log;
    input.missingKeys.insert(keysym::function(13));
    keyboard.start();
    play({flags(keysym::kShiftL, kShift), down('9', kShift), flags(keysym::kShiftL, 0), down(kA), down('x', kAltModifier)});
    simulate(QStringLiteral("VK_F13"));
    simulate(QStringLiteral("VK_Q"));
    keyboard.stop();
    ASSERT_EQ(sentNames(), (QStringList{"VK_LPARENTHESIS", "VK_A"}));
    EXPECT_TRUE(log.contains("[KeyboardManger] a key from the board is not on this keyboard"));
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find("VK_"), std::string::npos) << line;
        EXPECT_EQ(line.find("0x"), std::string::npos) << line;
    }
}
