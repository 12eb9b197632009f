#pragma once

// What the files of the content chooser (MirrorContentSelectSheet) share: its measures and the
// helpers that make its views.

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace lc::mirrorsheet {

inline constexpr int kTitleHeight = 32;
inline constexpr int kTabTop = kTitleHeight + 2;
inline constexpr int kTabWidth = 346;
inline constexpr int kTabHeight = 46;
inline constexpr int kButtonWidth = 122;
inline constexpr int kButtonHeight = 30;
inline constexpr int kButtonBottom = 24;
inline constexpr int kRowHeight = 44;
inline constexpr int kSideInset = 26;
inline constexpr int kListTop = 100;
inline constexpr int kListSpacing = 4;
inline constexpr int kItemSpacing = 10;
inline constexpr double kButtonCornerRadius = 15.0;
// A click this close to the toggle belongs to the toggle, not to the row.
inline constexpr int kToggleSlop = 8;

QString text(const char* key);
QWidget* makeFill(QWidget* parent, const QColor& color);
QLabel* makeLabel(QWidget* parent, const QString& content, double pointSize);
// Shows the picture `name` at the label's size, sharp at the screen's pixel ratio.
void setPicture(QLabel* label, const QString& name);
// Fits `label` into `width` x `height`: on one line at its size or a smaller one, else on two lines;
// returns the width it takes.
int fitLabel(QLabel* label, int width, int height);

} // namespace lc::mirrorsheet
