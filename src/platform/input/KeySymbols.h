#pragma once

// Keys as the X protocol names them (key symbols). The numbers are the protocol's own, so the layers
// above can name a key without the X headers; only this layer turns them into key codes of the
// keyboard in use.

#include <QtGlobal>

namespace lc {

using KeySym = quint32;

namespace keysym {

// Printable ASCII characters are their own key symbol ('a' is 0x61, '9' is 0x39).
constexpr KeySym latin(char character)
{
    return static_cast<KeySym>(static_cast<unsigned char>(character));
}

inline constexpr KeySym kNone = 0;

inline constexpr KeySym kBackSpace = 0xff08;
inline constexpr KeySym kTab = 0xff09;
inline constexpr KeySym kReturn = 0xff0d;
inline constexpr KeySym kEscape = 0xff1b;
inline constexpr KeySym kDelete = 0xffff;
inline constexpr KeySym kHome = 0xff50;
inline constexpr KeySym kLeft = 0xff51;
inline constexpr KeySym kUp = 0xff52;
inline constexpr KeySym kRight = 0xff53;
inline constexpr KeySym kDown = 0xff54;
inline constexpr KeySym kPrior = 0xff55;
inline constexpr KeySym kNext = 0xff56;
inline constexpr KeySym kEnd = 0xff57;
inline constexpr KeySym kPrint = 0xff61;
inline constexpr KeySym kInsert = 0xff63;
inline constexpr KeySym kMenu = 0xff67;
inline constexpr KeySym kHelp = 0xff6a;
inline constexpr KeySym kModeSwitch = 0xff7e;
inline constexpr KeySym kNumLock = 0xff7f;

inline constexpr KeySym kKpMultiply = 0xffaa;
inline constexpr KeySym kKpAdd = 0xffab;
inline constexpr KeySym kKpSubtract = 0xffad;
inline constexpr KeySym kKpDecimal = 0xffae;
inline constexpr KeySym kKpDivide = 0xffaf;
inline constexpr KeySym kKp0 = 0xffb0;
inline constexpr KeySym kKp9 = 0xffb9;
// The keypad's digits in order: kKp0 + n.
constexpr KeySym keypadDigit(int digit)
{
    return kKp0 + static_cast<KeySym>(digit);
}

inline constexpr KeySym kF1 = 0xffbe;
// F1 to F35 are consecutive: function(1) is F1.
constexpr KeySym function(int number)
{
    return kF1 + static_cast<KeySym>(number - 1);
}

inline constexpr KeySym kShiftL = 0xffe1;
inline constexpr KeySym kShiftR = 0xffe2;
inline constexpr KeySym kControlL = 0xffe3;
inline constexpr KeySym kControlR = 0xffe4;
inline constexpr KeySym kCapsLock = 0xffe5;
inline constexpr KeySym kMetaL = 0xffe7;
inline constexpr KeySym kMetaR = 0xffe8;
inline constexpr KeySym kAltL = 0xffe9;
inline constexpr KeySym kAltR = 0xffea;
inline constexpr KeySym kSuperL = 0xffeb;
inline constexpr KeySym kSuperR = 0xffec;
inline constexpr KeySym kHyperL = 0xffed;
inline constexpr KeySym kHyperR = 0xffee;
inline constexpr KeySym kIsoLevel3Shift = 0xfe03;

inline constexpr KeySym kAudioLowerVolume = 0x1008ff11;
inline constexpr KeySym kAudioMute = 0x1008ff12;
inline constexpr KeySym kAudioRaiseVolume = 0x1008ff13;

} // namespace keysym

} // namespace lc
