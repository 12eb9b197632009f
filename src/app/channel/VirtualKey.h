#pragma once

// The board's names for keys ("VK_RETURN", "VK_CONTROL_C", ...), the vocabulary of the "keyboard"
// message in both directions. The board depends on the exact spelling of every name, and on their
// order: a key typed here is sent as the first name, in this order, that stands for it.
//
// Each name stands for a key of this computer (an X key symbol) and at most one modifier held with
// it: Shift for the shifted symbols, Control for the "VK_CONTROL_..." chords, which are the shortcuts
// that Control makes on Linux desktops (copy, paste, select all, ...).

#include "app/channel/MessageVocabulary.h"

#include "platform/input/KeyModifiers.h"
#include "platform/input/KeySymbols.h"

#include <optional>

namespace lc {

enum class VirtualKey {
    VK_BACK, VK_TAB, VK_RETURN, VK_SHIFT, VK_CONTROL, VK_MENU, VK_CAPITAL, VK_ESCAPE, VK_SPACE, VK_PRIOR, VK_NEXT,
    VK_END, VK_HOME, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN, VK_PRINT, VK_SNAPSHOT, VK_INSERT, VK_DELETE, VK_HELP, VK_0,
    VK_RPARENTHESIS, VK_1, VK_EXCLAMATION, VK_2, VK_AT, VK_3, VK_NUMBER, VK_4, VK_DOLLAR, VK_5, VK_PERCENT, VK_6,
    VK_CARET, VK_7, VK_AMPERSAND, VK_8, VK_ASTERISK, VK_9, VK_LPARENTHESIS, VK_A, VK_B, VK_C, VK_D, VK_E, VK_F, VK_G,
    VK_H, VK_I, VK_J, VK_K, VK_L, VK_M, VK_N, VK_O, VK_P, VK_Q, VK_R, VK_S, VK_T, VK_U, VK_V, VK_W, VK_X, VK_Y, VK_Z,
    VK_LWIN, VK_RWIN, VK_APPS, VK_NUMPAD0, VK_NUMPAD1, VK_NUMPAD2, VK_NUMPAD3, VK_NUMPAD4, VK_NUMPAD5, VK_NUMPAD6,
    VK_NUMPAD7, VK_NUMPAD8, VK_NUMPAD9, VK_MULTIPLY, VK_ADD, VK_SUBTRACT, VK_DECIMAL, VK_DIVIDE, VK_F1, VK_F2, VK_F3,
    VK_F4, VK_F5, VK_F6, VK_F7, VK_F8, VK_F9, VK_F10, VK_F11, VK_F12, VK_F13, VK_F14, VK_F15, VK_F16, VK_F17, VK_F18,
    VK_F19, VK_F20, VK_NUMLOCK, VK_LSHIFT, VK_RSHIFT, VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU, VK_VOLUME_MUTE,
    VK_VOLUME_DOWN, VK_VOLUME_UP, VK_SEMICOLON, VK_COLON, VK_EQUALS, VK_PLUS, VK_COMMA, VK_LESS_THAN, VK_MINUS,
    VK_UNDERSCORE, VK_PERIOD, VK_GREATER_THAN, VK_SLASH, VK_QUESTION_MARK, VK_GRAVE, VK_TILDE, VK_LEFT_BRACKET,
    VK_LBRACE, VK_BACKSLASH, VK_PIPE, VK_RIGHT_BRACKET, VK_RBRACE, VK_APOSTROPHE, VK_QUOTATION, VK_CONTROL_A,
    VK_CONTROL_B, VK_CONTROL_C, VK_CONTROL_D, VK_CONTROL_E, VK_CONTROL_F, VK_CONTROL_G, VK_CONTROL_H, VK_CONTROL_I,
    VK_CONTROL_J, VK_CONTROL_K, VK_CONTROL_L, VK_CONTROL_M, VK_CONTROL_N, VK_CONTROL_O, VK_CONTROL_P, VK_CONTROL_Q,
    VK_CONTROL_R, VK_CONTROL_S, VK_CONTROL_T, VK_CONTROL_U, VK_CONTROL_V, VK_CONTROL_W, VK_CONTROL_X, VK_CONTROL_Y,
    VK_CONTROL_Z, VK_CONTROL_SPACE
};

namespace detail {

template <>
struct WireValues<VirtualKey> {
    static constexpr std::array<std::string_view, 165> texts{
    "VK_BACK", "VK_TAB", "VK_RETURN", "VK_SHIFT", "VK_CONTROL", "VK_MENU", "VK_CAPITAL", "VK_ESCAPE", "VK_SPACE",
    "VK_PRIOR", "VK_NEXT", "VK_END", "VK_HOME", "VK_LEFT", "VK_UP", "VK_RIGHT", "VK_DOWN", "VK_PRINT", "VK_SNAPSHOT",
    "VK_INSERT", "VK_DELETE", "VK_HELP", "VK_0", "VK_RPARENTHESIS", "VK_1", "VK_EXCLAMATION", "VK_2", "VK_AT",
    "VK_3", "VK_NUMBER", "VK_4", "VK_DOLLAR", "VK_5", "VK_PERCENT", "VK_6", "VK_CARET", "VK_7", "VK_AMPERSAND",
    "VK_8", "VK_ASTERISK", "VK_9", "VK_LPARENTHESIS", "VK_A", "VK_B", "VK_C", "VK_D", "VK_E", "VK_F", "VK_G", "VK_H",
    "VK_I", "VK_J", "VK_K", "VK_L", "VK_M", "VK_N", "VK_O", "VK_P", "VK_Q", "VK_R", "VK_S", "VK_T", "VK_U", "VK_V",
    "VK_W", "VK_X", "VK_Y", "VK_Z", "VK_LWIN", "VK_RWIN", "VK_APPS", "VK_NUMPAD0", "VK_NUMPAD1", "VK_NUMPAD2",
    "VK_NUMPAD3", "VK_NUMPAD4", "VK_NUMPAD5", "VK_NUMPAD6", "VK_NUMPAD7", "VK_NUMPAD8", "VK_NUMPAD9", "VK_MULTIPLY",
    "VK_ADD", "VK_SUBTRACT", "VK_DECIMAL", "VK_DIVIDE", "VK_F1", "VK_F2", "VK_F3", "VK_F4", "VK_F5", "VK_F6",
    "VK_F7", "VK_F8", "VK_F9", "VK_F10", "VK_F11", "VK_F12", "VK_F13", "VK_F14", "VK_F15", "VK_F16", "VK_F17",
    "VK_F18", "VK_F19", "VK_F20", "VK_NUMLOCK", "VK_LSHIFT", "VK_RSHIFT", "VK_LCONTROL", "VK_RCONTROL", "VK_LMENU",
    "VK_RMENU", "VK_VOLUME_MUTE", "VK_VOLUME_DOWN", "VK_VOLUME_UP", "VK_SEMICOLON", "VK_COLON", "VK_EQUALS",
    "VK_PLUS", "VK_COMMA", "VK_LESS_THAN", "VK_MINUS", "VK_UNDERSCORE", "VK_PERIOD", "VK_GREATER_THAN", "VK_SLASH",
    "VK_QUESTION_MARK", "VK_GRAVE", "VK_TILDE", "VK_LEFT_BRACKET", "VK_LBRACE", "VK_BACKSLASH", "VK_PIPE",
    "VK_RIGHT_BRACKET", "VK_RBRACE", "VK_APOSTROPHE", "VK_QUOTATION", "VK_CONTROL_A", "VK_CONTROL_B", "VK_CONTROL_C",
    "VK_CONTROL_D", "VK_CONTROL_E", "VK_CONTROL_F", "VK_CONTROL_G", "VK_CONTROL_H", "VK_CONTROL_I", "VK_CONTROL_J",
    "VK_CONTROL_K", "VK_CONTROL_L", "VK_CONTROL_M", "VK_CONTROL_N", "VK_CONTROL_O", "VK_CONTROL_P", "VK_CONTROL_Q",
    "VK_CONTROL_R", "VK_CONTROL_S", "VK_CONTROL_T", "VK_CONTROL_U", "VK_CONTROL_V", "VK_CONTROL_W", "VK_CONTROL_X",
    "VK_CONTROL_Y", "VK_CONTROL_Z", "VK_CONTROL_SPACE"
    };
};

} // namespace detail

struct VirtualKeyMapping {
    KeySym key = keysym::kNone;
    // 0, kShiftModifier or kControlModifier.
    KeyModifiers modifier = 0;

    bool operator==(const VirtualKeyMapping&) const = default;
};

VirtualKeyMapping keyMapping(VirtualKey key);

// The first name, in case order, for `key` with exactly `modifier` (0, kShiftModifier or kControlModifier).
std::optional<VirtualKey> virtualKey(KeySym key, KeyModifiers modifier);

} // namespace lc
