#pragma once

// Colours and texts of the consent pages, the main menu and the device-name dialog.

#include <QColor>
#include <QString>

namespace lc::consent {

inline const QColor kPageBackground{0x38, 0x3C, 0x60};
inline const QColor kButtonBackground{0x3F, 0x44, 0x6D};
inline const QColor kDocumentBackground{0x4B, 0x50, 0x7A};
inline const QColor kHighlight{0x25, 0xFF, 0xFF};

// The user-visible text of a localization key.
QString localized(const char* key);

} // namespace lc::consent
