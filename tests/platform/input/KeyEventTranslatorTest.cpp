// Raw key presses and releases become the tap's events, with the modifier state kept from them.

#include "platform/input/KeyEventTranslator.h"

#include <QString>
#include <QStringList>

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace lc;

namespace {

// A raw event: key code, symbol, pressed or released.
struct Raw {
    quint32 code;
    KeySym key;
    bool down;
};

QString describe(const KeyTapEvent& event)
{
    return QStringLiteral("%1 0x%2 %3")
        .arg(event.kind == KeyTapEvent::Kind::keyDown ? "down" : "flags")
        .arg(event.key, 0, 16)
        .arg(event.modifiers);
}

// Key codes as on a PC keyboard under X.
constexpr quint32 kShiftLCode = 50, kShiftRCode = 62, kControlCode = 37, kAltCode = 64, kAltGrCode = 92,
                  kSuperCode = 133, kCapsCode = 66, kNumLockCode = 77, kNineCode = 18, kACode = 38;

const Raw shiftLDown{kShiftLCode, keysym::kShiftL, true}, shiftLUp{kShiftLCode, keysym::kShiftL, false};
const Raw shiftRDown{kShiftRCode, keysym::kShiftR, true}, shiftRUp{kShiftRCode, keysym::kShiftR, false};
const Raw controlDown{kControlCode, keysym::kControlL, true}, controlUp{kControlCode, keysym::kControlL, false};
const Raw altDown{kAltCode, keysym::kAltL, true}, altUp{kAltCode, keysym::kAltL, false};
const Raw altGrDown{kAltGrCode, keysym::kIsoLevel3Shift, true};
const Raw superDown{kSuperCode, keysym::kSuperL, true};
const Raw capsDown{kCapsCode, keysym::kCapsLock, true}, capsUp{kCapsCode, keysym::kCapsLock, false};
const Raw numLockDown{kNumLockCode, keysym::kNumLock, true};
const Raw nineDown{kNineCode, keysym::latin('9'), true}, nineUp{kNineCode, keysym::latin('9'), false};
const Raw aDown{kACode, keysym::latin('a'), true}, aUp{kACode, keysym::latin('a'), false};

QString down(KeySym key, KeyModifiers modifiers)
{
    return describe({KeyTapEvent::Kind::keyDown, key, modifiers});
}

QString flags(KeySym key, KeyModifiers modifiers)
{
    return describe({KeyTapEvent::Kind::flagsChanged, key, modifiers});
}

} // namespace

TEST(KeyEventTranslatorTest, KeepsTheModifierStateFromRawEvents)
{
    struct Case {
        const char* name;
        bool capsLockedAtStart;
        std::vector<Raw> raw;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"plain key: down reported, release not", false, {aDown, aUp}, {down('a', 0)}},
        {"shift+9", false, {shiftLDown, nineDown, nineUp, shiftLUp},
         {flags(keysym::kShiftL, kShiftModifier), down('9', kShiftModifier), flags(keysym::kShiftL, 0)}},
        {"both shift keys: shift stays until the second is up", false, {shiftLDown, shiftRDown, shiftLUp, shiftRUp},
         {flags(keysym::kShiftL, kShiftModifier), flags(keysym::kShiftR, kShiftModifier),
          flags(keysym::kShiftL, kShiftModifier), flags(keysym::kShiftR, 0)}},
        {"control+a", false, {controlDown, aDown, aUp, controlUp},
         {flags(keysym::kControlL, kControlModifier), down('a', kControlModifier), flags(keysym::kControlL, 0)}},
        {"shift then control then both up", false, {shiftLDown, controlDown, controlUp, shiftLUp},
         {flags(keysym::kShiftL, kShiftModifier), flags(keysym::kControlL, kShiftModifier | kControlModifier),
          flags(keysym::kControlL, kShiftModifier), flags(keysym::kShiftL, 0)}},
        {"alt, AltGr and super", false, {altDown, altUp, altGrDown, superDown},
         {flags(keysym::kAltL, kAltModifier), flags(keysym::kAltL, 0),
          flags(keysym::kIsoLevel3Shift, kAltModifier),
          flags(keysym::kSuperL, kAltModifier | kSuperModifier)}},
        {"caps lock locks at a press, its release changes nothing", false, {capsDown, capsUp, aDown, capsDown, capsUp},
         {flags(keysym::kCapsLock, kCapsLockModifier), down('a', kCapsLockModifier), flags(keysym::kCapsLock, 0)}},
        {"caps lock already locked when watching began", true, {aDown, capsDown},
         {down('a', kCapsLockModifier), flags(keysym::kCapsLock, 0)}},
        {"num lock is a key like any other", false, {numLockDown, aDown}, {down(keysym::kNumLock, 0), down('a', 0)}},
        {"a held key repeats, a held modifier does not", false, {shiftLDown, shiftLDown, aDown, aDown},
         {flags(keysym::kShiftL, kShiftModifier), down('a', kShiftModifier), down('a', kShiftModifier)}},
        {"a key released that is not down changes nothing", false, {shiftLDown, shiftLUp, shiftLUp, aUp},
         {flags(keysym::kShiftL, kShiftModifier), flags(keysym::kShiftL, 0)}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        KeyEventTranslator translator;
        translator.reset(testCase.capsLockedAtStart);
        QStringList events;
        for (const Raw& raw : testCase.raw) {
            const auto event = raw.down ? translator.keyPressed(raw.code, raw.key) : translator.keyReleased(raw.code, raw.key);
            if (event)
                events.append(describe(*event));
        }
        EXPECT_EQ(events, testCase.expected);
    }
}

TEST(KeyEventTranslatorTest, ModifiersHeldWhenWatchingBeganCount)
{
    KeyEventTranslator translator;
    translator.reset(false);
    translator.holdKey(kShiftLCode, keysym::kShiftL);
    EXPECT_EQ(translator.modifiers(), KeyModifiers(kShiftModifier));
    const auto event = translator.keyPressed(kNineCode, keysym::latin('9'));
    ASSERT_TRUE(event);
    EXPECT_EQ(describe(*event), down('9', kShiftModifier));
    const auto release = translator.keyReleased(kShiftLCode, keysym::kShiftL);
    ASSERT_TRUE(release);
    EXPECT_EQ(describe(*release), flags(keysym::kShiftL, 0));
}
