// Our key symbol numbers are the X protocol's: each one equals the definition in the X headers.

#include "platform/input/KeySymbols.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

using namespace lc;

TEST(KeySymbolsTest, EqualTheXProtocolNumbers)
{
    struct Row {
        const char* name;
        KeySym ours;
        unsigned long x;
    };
    const Row rows[] = {
        {"BackSpace", keysym::kBackSpace, XK_BackSpace},
        {"Tab", keysym::kTab, XK_Tab},
        {"Return", keysym::kReturn, XK_Return},
        {"Escape", keysym::kEscape, XK_Escape},
        {"Delete", keysym::kDelete, XK_Delete},
        {"Home", keysym::kHome, XK_Home},
        {"Left", keysym::kLeft, XK_Left},
        {"Up", keysym::kUp, XK_Up},
        {"Right", keysym::kRight, XK_Right},
        {"Down", keysym::kDown, XK_Down},
        {"Prior", keysym::kPrior, XK_Prior},
        {"Next", keysym::kNext, XK_Next},
        {"End", keysym::kEnd, XK_End},
        {"Print", keysym::kPrint, XK_Print},
        {"Insert", keysym::kInsert, XK_Insert},
        {"Menu", keysym::kMenu, XK_Menu},
        {"Help", keysym::kHelp, XK_Help},
        {"Mode_switch", keysym::kModeSwitch, XK_Mode_switch},
        {"Num_Lock", keysym::kNumLock, XK_Num_Lock},
        {"KP_Multiply", keysym::kKpMultiply, XK_KP_Multiply},
        {"KP_Add", keysym::kKpAdd, XK_KP_Add},
        {"KP_Subtract", keysym::kKpSubtract, XK_KP_Subtract},
        {"KP_Decimal", keysym::kKpDecimal, XK_KP_Decimal},
        {"KP_Divide", keysym::kKpDivide, XK_KP_Divide},
        {"KP_0", keysym::keypadDigit(0), XK_KP_0},
        {"KP_5", keysym::keypadDigit(5), XK_KP_5},
        {"KP_9", keysym::kKp9, XK_KP_9},
        {"F1", keysym::function(1), XK_F1},
        {"F12", keysym::function(12), XK_F12},
        {"F13", keysym::function(13), XK_F13},
        {"F20", keysym::function(20), XK_F20},
        {"Shift_L", keysym::kShiftL, XK_Shift_L},
        {"Shift_R", keysym::kShiftR, XK_Shift_R},
        {"Control_L", keysym::kControlL, XK_Control_L},
        {"Control_R", keysym::kControlR, XK_Control_R},
        {"Caps_Lock", keysym::kCapsLock, XK_Caps_Lock},
        {"Meta_L", keysym::kMetaL, XK_Meta_L},
        {"Meta_R", keysym::kMetaR, XK_Meta_R},
        {"Alt_L", keysym::kAltL, XK_Alt_L},
        {"Alt_R", keysym::kAltR, XK_Alt_R},
        {"Super_L", keysym::kSuperL, XK_Super_L},
        {"Super_R", keysym::kSuperR, XK_Super_R},
        {"Hyper_L", keysym::kHyperL, XK_Hyper_L},
        {"Hyper_R", keysym::kHyperR, XK_Hyper_R},
        {"ISO_Level3_Shift", keysym::kIsoLevel3Shift, XK_ISO_Level3_Shift},
        {"XF86AudioLowerVolume", keysym::kAudioLowerVolume, XF86XK_AudioLowerVolume},
        {"XF86AudioMute", keysym::kAudioMute, XF86XK_AudioMute},
        {"XF86AudioRaiseVolume", keysym::kAudioRaiseVolume, XF86XK_AudioRaiseVolume},
        {"space", keysym::latin(' '), XK_space},
        {"a", keysym::latin('a'), XK_a},
        {"z", keysym::latin('z'), XK_z},
        {"0", keysym::latin('0'), XK_0},
        {"9", keysym::latin('9'), XK_9},
        {"apostrophe", keysym::latin('\''), XK_apostrophe},
        {"backslash", keysym::latin('\\'), XK_backslash},
        {"grave", keysym::latin('`'), XK_grave},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.ours, row.x);
    }
}
