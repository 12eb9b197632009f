#pragma once

// The read-only text view of the sheets: no frame, no scroll bars, no interaction, drawn on the sheet
// background.

#include <QColor>

class QTextEdit;
class QWidget;

namespace lc {

QTextEdit* makeSheetTextView(QWidget* parent, const QColor& textColor);

} // namespace lc
