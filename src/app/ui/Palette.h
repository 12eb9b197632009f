#pragma once

// The application's colours. Each is made once, on first use, and shared read-only afterwards.

#include <QColor>
#include <QStringView>

namespace lc {

// "#3f446d", "3F446D" or "fff"; any other length gives opaque black whatever alpha was asked for.
// Characters that are not hexadecimal digits count as 0.
QColor colorWithHex(QStringView hex, double alpha = 1.0);

namespace Palette {
const QColor& windowBackground();
const QColor& panelBackground();
const QColor& titleBarBackground();
const QColor& deepNavy();
const QColor& annotationBarBackground();
const QColor& midnight();
const QColor& floatingBarBorder();
const QColor& accentCyan();
const QColor& sharingBarCyan();
const QColor& tealBorder();
const QColor& teal();
const QColor& linkBlue();
const QColor& warningRed();
const QColor& failureRed();
const QColor& errorRed();
const QColor& successGreen();
const QColor& penYellow();
const QColor& penBlue();
const QColor& penRed();
const QColor& penGreen();
const QColor& videoBackground();
const QColor& controlBarBackground();
const QColor& dimOverlay();
const QColor& textPrimary();
const QColor& textSecondary();
const QColor& textDisabled();
const QColor& textHint();
const QColor& strokeLight();
const QColor& strokeFaint();
const QColor& borderSubtle();
const QColor& separator();
} // namespace Palette

} // namespace lc
