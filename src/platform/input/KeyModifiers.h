#pragma once

// The modifier keys that key handling here tells apart. Num Lock and the other lock and level keys
// are not among them: like the keypad flag elsewhere, they never change what a key means to us.

#include "platform/input/KeySymbols.h"

#include <QtGlobal>

namespace lc {

enum KeyModifier : quint32 {
    kShiftModifier = 1u << 0,
    kCapsLockModifier = 1u << 1,
    kControlModifier = 1u << 2,
    // Alt, Meta, AltGr (level three) and mode switch.
    kAltModifier = 1u << 3,
    // Super and Hyper (the logo keys).
    kSuperModifier = 1u << 4,
};

using KeyModifiers = quint32;

inline constexpr KeyModifiers kAllModifiers =
    kShiftModifier | kCapsLockModifier | kControlModifier | kAltModifier | kSuperModifier;

// The modifier a key stands for, 0 for every other key. Caps Lock counts while it is locked on.
constexpr KeyModifiers modifierOfKey(KeySym key)
{
    switch (key) {
    case keysym::kShiftL:
    case keysym::kShiftR:
        return kShiftModifier;
    case keysym::kControlL:
    case keysym::kControlR:
        return kControlModifier;
    case keysym::kCapsLock:
        return kCapsLockModifier;
    case keysym::kAltL:
    case keysym::kAltR:
    case keysym::kMetaL:
    case keysym::kMetaR:
    case keysym::kIsoLevel3Shift:
    case keysym::kModeSwitch:
        return kAltModifier;
    case keysym::kSuperL:
    case keysym::kSuperR:
    case keysym::kHyperL:
    case keysym::kHyperR:
        return kSuperModifier;
    default:
        return 0;
    }
}

// The key a posted key press holds down for `modifier` (one bit; Caps Lock is never held for one).
constexpr KeySym keyHeldFor(KeyModifier modifier)
{
    switch (modifier) {
    case kShiftModifier:
        return keysym::kShiftL;
    case kControlModifier:
        return keysym::kControlL;
    case kAltModifier:
        return keysym::kAltL;
    case kSuperModifier:
        return keysym::kSuperL;
    default:
        return keysym::kNone;
    }
}

// The modifiers a posted key press can hold, in the order they go down.
inline constexpr KeyModifier kHeldModifiers[] = {kShiftModifier, kControlModifier, kAltModifier, kSuperModifier};

} // namespace lc
