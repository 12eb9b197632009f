#include "app/channel/VirtualKey.h"

namespace lc {

namespace {

using keysym::latin;

constexpr std::array<VirtualKeyMapping, 165> kKeyMappings{{
    {keysym::kBackSpace, 0}, // VK_BACK
    {keysym::kTab, 0}, // VK_TAB
    {keysym::kReturn, 0}, // VK_RETURN
    {keysym::kShiftL, 0}, // VK_SHIFT
    {keysym::kControlL, 0}, // VK_CONTROL
    {keysym::kAltL, 0}, // VK_MENU
    {keysym::kCapsLock, 0}, // VK_CAPITAL
    {keysym::kEscape, 0}, // VK_ESCAPE
    {latin(' '), 0}, // VK_SPACE
    {keysym::kPrior, 0}, // VK_PRIOR
    {keysym::kNext, 0}, // VK_NEXT
    {keysym::kEnd, 0}, // VK_END
    {keysym::kHome, 0}, // VK_HOME
    {keysym::kLeft, 0}, // VK_LEFT
    {keysym::kUp, 0}, // VK_UP
    {keysym::kRight, 0}, // VK_RIGHT
    {keysym::kDown, 0}, // VK_DOWN
    {keysym::kPrint, 0}, // VK_PRINT
    {keysym::kPrint, 0}, // VK_SNAPSHOT
    {keysym::kInsert, 0}, // VK_INSERT
    {keysym::kDelete, 0}, // VK_DELETE
    {keysym::kHelp, 0}, // VK_HELP
    {latin('0'), 0}, // VK_0
    {latin('0'), kShiftModifier}, // VK_RPARENTHESIS
    {latin('1'), 0}, // VK_1
    {latin('1'), kShiftModifier}, // VK_EXCLAMATION
    {latin('2'), 0}, // VK_2
    {latin('2'), kShiftModifier}, // VK_AT
    {latin('3'), 0}, // VK_3
    {latin('3'), kShiftModifier}, // VK_NUMBER
    {latin('4'), 0}, // VK_4
    {latin('4'), kShiftModifier}, // VK_DOLLAR
    {latin('5'), 0}, // VK_5
    {latin('5'), kShiftModifier}, // VK_PERCENT
    {latin('6'), 0}, // VK_6
    {latin('6'), kShiftModifier}, // VK_CARET
    {latin('7'), 0}, // VK_7
    {latin('7'), kShiftModifier}, // VK_AMPERSAND
    {latin('8'), 0}, // VK_8
    {latin('8'), kShiftModifier}, // VK_ASTERISK
    {latin('9'), 0}, // VK_9
    {latin('9'), kShiftModifier}, // VK_LPARENTHESIS
    {latin('a'), 0}, // VK_A
    {latin('b'), 0}, // VK_B
    {latin('c'), 0}, // VK_C
    {latin('d'), 0}, // VK_D
    {latin('e'), 0}, // VK_E
    {latin('f'), 0}, // VK_F
    {latin('g'), 0}, // VK_G
    {latin('h'), 0}, // VK_H
    {latin('i'), 0}, // VK_I
    {latin('j'), 0}, // VK_J
    {latin('k'), 0}, // VK_K
    {latin('l'), 0}, // VK_L
    {latin('m'), 0}, // VK_M
    {latin('n'), 0}, // VK_N
    {latin('o'), 0}, // VK_O
    {latin('p'), 0}, // VK_P
    {latin('q'), 0}, // VK_Q
    {latin('r'), 0}, // VK_R
    {latin('s'), 0}, // VK_S
    {latin('t'), 0}, // VK_T
    {latin('u'), 0}, // VK_U
    {latin('v'), 0}, // VK_V
    {latin('w'), 0}, // VK_W
    {latin('x'), 0}, // VK_X
    {latin('y'), 0}, // VK_Y
    {latin('z'), 0}, // VK_Z
    {keysym::kSuperL, 0}, // VK_LWIN
    {keysym::kSuperR, 0}, // VK_RWIN
    {keysym::kMenu, 0}, // VK_APPS
    {keysym::keypadDigit(0), 0}, // VK_NUMPAD0
    {keysym::keypadDigit(1), 0}, // VK_NUMPAD1
    {keysym::keypadDigit(2), 0}, // VK_NUMPAD2
    {keysym::keypadDigit(3), 0}, // VK_NUMPAD3
    {keysym::keypadDigit(4), 0}, // VK_NUMPAD4
    {keysym::keypadDigit(5), 0}, // VK_NUMPAD5
    {keysym::keypadDigit(6), 0}, // VK_NUMPAD6
    {keysym::keypadDigit(7), 0}, // VK_NUMPAD7
    {keysym::keypadDigit(8), 0}, // VK_NUMPAD8
    {keysym::keypadDigit(9), 0}, // VK_NUMPAD9
    {keysym::kKpMultiply, 0}, // VK_MULTIPLY
    {keysym::kKpAdd, 0}, // VK_ADD
    {keysym::kKpSubtract, 0}, // VK_SUBTRACT
    {keysym::kKpDecimal, 0}, // VK_DECIMAL
    {keysym::kKpDivide, 0}, // VK_DIVIDE
    {keysym::function(1), 0}, // VK_F1
    {keysym::function(2), 0}, // VK_F2
    {keysym::function(3), 0}, // VK_F3
    {keysym::function(4), 0}, // VK_F4
    {keysym::function(5), 0}, // VK_F5
    {keysym::function(6), 0}, // VK_F6
    {keysym::function(7), 0}, // VK_F7
    {keysym::function(8), 0}, // VK_F8
    {keysym::function(9), 0}, // VK_F9
    {keysym::function(10), 0}, // VK_F10
    {keysym::function(11), 0}, // VK_F11
    {keysym::function(12), 0}, // VK_F12
    {keysym::function(13), 0}, // VK_F13
    {keysym::function(14), 0}, // VK_F14
    {keysym::function(15), 0}, // VK_F15
    {keysym::function(16), 0}, // VK_F16
    {keysym::function(17), 0}, // VK_F17
    {keysym::function(18), 0}, // VK_F18
    {keysym::function(19), 0}, // VK_F19
    {keysym::function(20), 0}, // VK_F20
    {keysym::kNumLock, 0}, // VK_NUMLOCK
    {keysym::kShiftL, 0}, // VK_LSHIFT
    {keysym::kShiftR, 0}, // VK_RSHIFT
    {keysym::kControlL, 0}, // VK_LCONTROL
    {keysym::kControlR, 0}, // VK_RCONTROL
    {keysym::kAltL, 0}, // VK_LMENU
    {keysym::kAltR, 0}, // VK_RMENU
    {keysym::kAudioMute, 0}, // VK_VOLUME_MUTE
    {keysym::kAudioLowerVolume, 0}, // VK_VOLUME_DOWN
    {keysym::kAudioRaiseVolume, 0}, // VK_VOLUME_UP
    {latin(';'), 0}, // VK_SEMICOLON
    {latin(';'), kShiftModifier}, // VK_COLON
    {latin('='), 0}, // VK_EQUALS
    {latin('='), kShiftModifier}, // VK_PLUS
    {latin(','), 0}, // VK_COMMA
    {latin(','), kShiftModifier}, // VK_LESS_THAN
    {latin('-'), 0}, // VK_MINUS
    {latin('-'), kShiftModifier}, // VK_UNDERSCORE
    {latin('.'), 0}, // VK_PERIOD
    {latin('.'), kShiftModifier}, // VK_GREATER_THAN
    {latin('/'), 0}, // VK_SLASH
    {latin('/'), kShiftModifier}, // VK_QUESTION_MARK
    {latin('`'), 0}, // VK_GRAVE
    {latin('`'), kShiftModifier}, // VK_TILDE
    {latin('['), 0}, // VK_LEFT_BRACKET
    {latin('['), kShiftModifier}, // VK_LBRACE
    {latin('\\'), 0}, // VK_BACKSLASH
    {latin('\\'), kShiftModifier}, // VK_PIPE
    {latin(']'), 0}, // VK_RIGHT_BRACKET
    {latin(']'), kShiftModifier}, // VK_RBRACE
    {latin('\''), 0}, // VK_APOSTROPHE
    {latin('\''), kShiftModifier}, // VK_QUOTATION
    {latin('a'), kControlModifier}, // VK_CONTROL_A
    {latin('b'), kControlModifier}, // VK_CONTROL_B
    {latin('c'), kControlModifier}, // VK_CONTROL_C
    {latin('d'), kControlModifier}, // VK_CONTROL_D
    {latin('e'), kControlModifier}, // VK_CONTROL_E
    {latin('f'), kControlModifier}, // VK_CONTROL_F
    {latin('g'), kControlModifier}, // VK_CONTROL_G
    {latin('h'), kControlModifier}, // VK_CONTROL_H
    {latin('i'), kControlModifier}, // VK_CONTROL_I
    {latin('j'), kControlModifier}, // VK_CONTROL_J
    {latin('k'), kControlModifier}, // VK_CONTROL_K
    {latin('l'), kControlModifier}, // VK_CONTROL_L
    {latin('m'), kControlModifier}, // VK_CONTROL_M
    {latin('n'), kControlModifier}, // VK_CONTROL_N
    {latin('o'), kControlModifier}, // VK_CONTROL_O
    {latin('p'), kControlModifier}, // VK_CONTROL_P
    {latin('q'), kControlModifier}, // VK_CONTROL_Q
    {latin('r'), kControlModifier}, // VK_CONTROL_R
    {latin('s'), kControlModifier}, // VK_CONTROL_S
    {latin('t'), kControlModifier}, // VK_CONTROL_T
    {latin('u'), kControlModifier}, // VK_CONTROL_U
    {latin('v'), kControlModifier}, // VK_CONTROL_V
    {latin('w'), kControlModifier}, // VK_CONTROL_W
    {latin('x'), kControlModifier}, // VK_CONTROL_X
    {latin('y'), kControlModifier}, // VK_CONTROL_Y
    {latin('z'), kControlModifier}, // VK_CONTROL_Z
    {latin(' '), kControlModifier}, // VK_CONTROL_SPACE
}};

static_assert(kKeyMappings.size() == detail::WireValues<VirtualKey>::texts.size());

} // namespace

VirtualKeyMapping keyMapping(VirtualKey key)
{
    return kKeyMappings.at(static_cast<std::size_t>(key));
}

std::optional<VirtualKey> virtualKey(KeySym key, KeyModifiers modifier)
{
    for (std::size_t i = 0; i < kKeyMappings.size(); ++i)
        if (kKeyMappings[i].key == key && kKeyMappings[i].modifier == modifier)
            return static_cast<VirtualKey>(i);
    return std::nullopt;
}

} // namespace lc
