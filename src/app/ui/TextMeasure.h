#pragma once

// Text measuring for views that size themselves to their text.

#include <QFont>
#include <QString>

class QLabel;
class QTextDocument;

namespace lc {

// The 13-point system font that sheet texts are shown and measured in.
QFont sheetTextFont();
// Word wrapping, 2 points between lines, no margin, sheetTextFont(): the layout sheet texts use.
void applySheetTextLayout(QTextDocument& document);

// Height of `text` wrapped at `width` in the sheet text layout, rounded up to a whole point.
int measureTextHeight(const QString& text, double width);
// Width of `text` on unlimited width in the default font, not rounded.
double measureTextWidth(const QString& text, double height);
// Shrinks the label's font one point at a time until its text fits 200 x 17 points or the size
// falls below 3 points.
void fitFontSize(QLabel* label);

} // namespace lc
