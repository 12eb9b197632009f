#pragma once

// The texts of the update sheets.

#include <QColor>
#include <QString>

class QDialog;
class QTextEdit;
class QWidget;

namespace lc::update {

inline constexpr double kButtonCornerRadius = 12.0;

QString localized(const char* key);
// A read-only sheet text with `text`, in the sheet text layout.
QTextEdit* makeText(QWidget* parent, const QString& text, const QColor& color, Qt::Alignment alignment);
// Height of the view's text at `width`, as the presenters measure it.
int textHeight(const QTextEdit* view, int width);

} // namespace lc::update
