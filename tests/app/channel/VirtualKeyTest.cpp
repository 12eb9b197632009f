// The board's key names: every one spelt and ordered as the board expects, each standing for one key of
// this computer, and every key that has a name found again from that key.

#include "app/channel/VirtualKey.h"

#include <QMap>
#include <QStringList>

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace lc;

namespace {

const QStringList kBoardNames{
        "VK_BACK", "VK_TAB", "VK_RETURN", "VK_SHIFT", "VK_CONTROL", "VK_MENU", "VK_CAPITAL", "VK_ESCAPE", "VK_SPACE",
        "VK_PRIOR", "VK_NEXT", "VK_END", "VK_HOME", "VK_LEFT", "VK_UP", "VK_RIGHT", "VK_DOWN", "VK_PRINT",
        "VK_SNAPSHOT", "VK_INSERT", "VK_DELETE", "VK_HELP", "VK_0", "VK_RPARENTHESIS", "VK_1", "VK_EXCLAMATION",
        "VK_2", "VK_AT", "VK_3", "VK_NUMBER", "VK_4", "VK_DOLLAR", "VK_5", "VK_PERCENT", "VK_6", "VK_CARET", "VK_7",
        "VK_AMPERSAND", "VK_8", "VK_ASTERISK", "VK_9", "VK_LPARENTHESIS", "VK_A", "VK_B", "VK_C", "VK_D", "VK_E",
        "VK_F", "VK_G", "VK_H", "VK_I", "VK_J", "VK_K", "VK_L", "VK_M", "VK_N", "VK_O", "VK_P", "VK_Q", "VK_R",
        "VK_S", "VK_T", "VK_U", "VK_V", "VK_W", "VK_X", "VK_Y", "VK_Z", "VK_LWIN", "VK_RWIN", "VK_APPS",
        "VK_NUMPAD0", "VK_NUMPAD1", "VK_NUMPAD2", "VK_NUMPAD3", "VK_NUMPAD4", "VK_NUMPAD5", "VK_NUMPAD6",
        "VK_NUMPAD7", "VK_NUMPAD8", "VK_NUMPAD9", "VK_MULTIPLY", "VK_ADD", "VK_SUBTRACT", "VK_DECIMAL", "VK_DIVIDE",
        "VK_F1", "VK_F2", "VK_F3", "VK_F4", "VK_F5", "VK_F6", "VK_F7", "VK_F8", "VK_F9", "VK_F10", "VK_F11",
        "VK_F12", "VK_F13", "VK_F14", "VK_F15", "VK_F16", "VK_F17", "VK_F18", "VK_F19", "VK_F20", "VK_NUMLOCK",
        "VK_LSHIFT", "VK_RSHIFT", "VK_LCONTROL", "VK_RCONTROL", "VK_LMENU", "VK_RMENU", "VK_VOLUME_MUTE",
        "VK_VOLUME_DOWN", "VK_VOLUME_UP", "VK_SEMICOLON", "VK_COLON", "VK_EQUALS", "VK_PLUS", "VK_COMMA",
        "VK_LESS_THAN", "VK_MINUS", "VK_UNDERSCORE", "VK_PERIOD", "VK_GREATER_THAN", "VK_SLASH", "VK_QUESTION_MARK",
        "VK_GRAVE", "VK_TILDE", "VK_LEFT_BRACKET", "VK_LBRACE", "VK_BACKSLASH", "VK_PIPE", "VK_RIGHT_BRACKET",
        "VK_RBRACE", "VK_APOSTROPHE", "VK_QUOTATION", "VK_CONTROL_A", "VK_CONTROL_B", "VK_CONTROL_C", "VK_CONTROL_D",
        "VK_CONTROL_E", "VK_CONTROL_F", "VK_CONTROL_G", "VK_CONTROL_H", "VK_CONTROL_I", "VK_CONTROL_J",
        "VK_CONTROL_K", "VK_CONTROL_L", "VK_CONTROL_M", "VK_CONTROL_N", "VK_CONTROL_O", "VK_CONTROL_P",
        "VK_CONTROL_Q", "VK_CONTROL_R", "VK_CONTROL_S", "VK_CONTROL_T", "VK_CONTROL_U", "VK_CONTROL_V",
        "VK_CONTROL_W", "VK_CONTROL_X", "VK_CONTROL_Y", "VK_CONTROL_Z", "VK_CONTROL_SPACE"};

} // namespace

TEST(VirtualKeyTest, NamesAreTheBoardsInItsOrder)
{
    QStringList names;
    for (const VirtualKey key : allCases<VirtualKey>())
        names.append(rawValue(key));
    EXPECT_EQ(names.size(), 165);
    EXPECT_EQ(names, kBoardNames);
}

TEST(VirtualKeyTest, ReadingANameIsExact)
{
    for (const VirtualKey key : allCases<VirtualKey>())
        EXPECT_EQ(fromRaw<VirtualKey>(rawValue(key)), key);
    for (const char* text : {"vk_a", "VK_a", "VK_A ", " VK_A", "VK_", "", "VK_CONTROL_", "VK_F21", "A"})
        EXPECT_FALSE(fromRaw<VirtualKey>(QString::fromLatin1(text))) << text;
}

TEST(VirtualKeyTest, ModifiersAreShiftForSymbolsAndControlForChords)
{
    int shifted = 0, chords = 0, plain = 0;
    for (const VirtualKey key : allCases<VirtualKey>()) {
        const VirtualKeyMapping mapping = keyMapping(key);
        const bool isChord = rawValue(key).startsWith(QStringLiteral("VK_CONTROL_"));
        if (mapping.modifier == kShiftModifier)
            ++shifted;
        else if (mapping.modifier == kControlModifier)
            ++chords;
        else if (mapping.modifier == 0)
            ++plain;
        EXPECT_EQ(isChord, mapping.modifier == kControlModifier) << rawValue(key).toStdString();
        EXPECT_NE(mapping.key, keysym::kNone) << rawValue(key).toStdString();
    }
    EXPECT_EQ(shifted, 21);
    EXPECT_EQ(chords, 27);
    EXPECT_EQ(plain, 117);
}

TEST(VirtualKeyTest, EveryNameMapsToAKeyAndBack)
{
    // Names that share their key with an earlier one come back as that earlier name.
    const QMap<QString, QString> sharedKeys{{"VK_SNAPSHOT", "VK_PRINT"}, {"VK_LSHIFT", "VK_SHIFT"},
                                            {"VK_LCONTROL", "VK_CONTROL"}, {"VK_LMENU", "VK_MENU"}};
    for (const VirtualKey key : allCases<VirtualKey>()) {
        const QString name = rawValue(key);
        const VirtualKeyMapping mapping = keyMapping(key);
        const auto back = virtualKey(mapping.key, mapping.modifier);
        ASSERT_TRUE(back) << name.toStdString();
        EXPECT_EQ(rawValue(*back), sharedKeys.value(name, name));
    }
}

TEST(VirtualKeyTest, KeysOfThisComputer)
{
    struct Row {
        const char* name;
        KeySym key;
        KeyModifiers modifier;
    };
    const Row rows[] = {
        {"VK_LPARENTHESIS", keysym::latin('9'), kShiftModifier},
        {"VK_9", keysym::latin('9'), 0},
        {"VK_A", keysym::latin('a'), 0},
        {"VK_CONTROL_C", keysym::latin('c'), kControlModifier},
        {"VK_CONTROL_SPACE", keysym::latin(' '), kControlModifier},
        {"VK_CAPITAL", keysym::kCapsLock, 0},
        {"VK_SHIFT", keysym::kShiftL, 0},
        {"VK_RSHIFT", keysym::kShiftR, 0},
        {"VK_CONTROL", keysym::kControlL, 0},
        {"VK_RCONTROL", keysym::kControlR, 0},
        {"VK_MENU", keysym::kAltL, 0},
        {"VK_RMENU", keysym::kAltR, 0},
        {"VK_LWIN", keysym::kSuperL, 0},
        {"VK_RWIN", keysym::kSuperR, 0},
        {"VK_APPS", keysym::kMenu, 0},
        {"VK_BACK", keysym::kBackSpace, 0},
        {"VK_DELETE", keysym::kDelete, 0},
        {"VK_RETURN", keysym::kReturn, 0},
        {"VK_PRINT", keysym::kPrint, 0},
        {"VK_INSERT", keysym::kInsert, 0},
        {"VK_HELP", keysym::kHelp, 0},
        {"VK_NUMPAD0", keysym::keypadDigit(0), 0},
        {"VK_NUMPAD9", keysym::keypadDigit(9), 0},
        {"VK_DECIMAL", keysym::kKpDecimal, 0},
        {"VK_NUMLOCK", keysym::kNumLock, 0},
        {"VK_F1", keysym::function(1), 0},
        {"VK_F13", keysym::function(13), 0},
        {"VK_F20", keysym::function(20), 0},
        {"VK_VOLUME_MUTE", keysym::kAudioMute, 0},
        {"VK_QUOTATION", keysym::latin('\''), kShiftModifier},
        {"VK_PIPE", keysym::latin('\\'), kShiftModifier},
        {"VK_TILDE", keysym::latin('`'), kShiftModifier},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto key = fromRaw<VirtualKey>(QString::fromLatin1(row.name));
        ASSERT_TRUE(key);
        EXPECT_EQ(keyMapping(*key), (VirtualKeyMapping{row.key, row.modifier}));
    }
    // Shift+A has no name; neither has a letter with Alt.
    EXPECT_FALSE(virtualKey(keysym::latin('a'), kShiftModifier));
    EXPECT_FALSE(virtualKey(keysym::latin('e'), kAltModifier));
}
