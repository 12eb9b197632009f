#include "app/ui/Palette.h"

namespace lc {

namespace {

int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return 0;
}

} // namespace

QColor colorWithHex(QStringView hex, double alpha)
{
    if (hex.startsWith(u'#'))
        hex = hex.mid(1);
    if (hex.size() != 3 && hex.size() != 6)
        return QColor::fromRgbF(0, 0, 0, 1);
    QString digits;
    if (hex.size() == 3) {
        for (QChar c : hex)
            digits += QString(2, c);
    } else {
        digits = hex.toString();
    }
    quint32 value = 0;
    for (QChar c : digits)
        value = value * 16 + static_cast<quint32>(hexDigit(c));
    const auto channel = [value](int shift) { return static_cast<float>((value >> shift) & 0xff) / 255.0f; };
    return QColor::fromRgbF(channel(16), channel(8), channel(0), static_cast<float>(alpha));
}

#define LC_PALETTE_COLOR(name, hex, alpha)              \
    const QColor& Palette::name()                       \
    {                                                   \
        static const QColor color = colorWithHex(u"" hex, alpha); \
        return color;                                   \
    }

LC_PALETTE_COLOR(windowBackground, "383c60", 1.0)
LC_PALETTE_COLOR(panelBackground, "3f446d", 1.0)
LC_PALETTE_COLOR(titleBarBackground, "4b507a", 1.0)
LC_PALETTE_COLOR(deepNavy, "272a43", 1.0)
LC_PALETTE_COLOR(annotationBarBackground, "272943", 1.0)
LC_PALETTE_COLOR(midnight, "1b1d2f", 1.0)
LC_PALETTE_COLOR(floatingBarBorder, "555977", 1.0)
LC_PALETTE_COLOR(accentCyan, "25ffff", 1.0)
LC_PALETTE_COLOR(sharingBarCyan, "00ffff", 1.0)
LC_PALETTE_COLOR(tealBorder, "00cbcb", 1.0)
LC_PALETTE_COLOR(teal, "31aeaa", 1.0)
LC_PALETTE_COLOR(linkBlue, "007aff", 1.0)
LC_PALETTE_COLOR(warningRed, "fa6d6d", 1.0)
LC_PALETTE_COLOR(failureRed, "fa6d6d", 1.0)
LC_PALETTE_COLOR(errorRed, "fb7878", 1.0)
LC_PALETTE_COLOR(successGreen, "4ccf61", 1.0)
LC_PALETTE_COLOR(penYellow, "ffb426", 1.0)
LC_PALETTE_COLOR(penBlue, "4f87ff", 1.0)
LC_PALETTE_COLOR(penRed, "f6566d", 1.0)
LC_PALETTE_COLOR(penGreen, "4dcf61", 1.0)
LC_PALETTE_COLOR(videoBackground, "000000", 1.0)
LC_PALETTE_COLOR(controlBarBackground, "000000", 0.83)
LC_PALETTE_COLOR(dimOverlay, "000000", 0.5)
LC_PALETTE_COLOR(textPrimary, "ffffff", 0.85)
LC_PALETTE_COLOR(textSecondary, "ffffff", 0.6)
LC_PALETTE_COLOR(textDisabled, "ffffff", 0.35)
LC_PALETTE_COLOR(textHint, "ffffff", 0.3)
LC_PALETTE_COLOR(strokeLight, "ffffff", 0.22)
LC_PALETTE_COLOR(strokeFaint, "ffffff", 0.2)
LC_PALETTE_COLOR(borderSubtle, "ffffff", 0.15)
LC_PALETTE_COLOR(separator, "ffffff", 0.1)

#undef LC_PALETTE_COLOR

} // namespace lc
