#pragma once

// Button looks shared by every window, and the fading of disabled buttons. A look is kept on the
// button (so later changes such as a new title colour keep the rest) and drawn with a style sheet.

#include <QColor>

#include <optional>

class QAbstractButton;
class QWidget;

namespace lc {

struct ButtonLook {
    QColor titleColor{Qt::white};
    QColor borderColor{Qt::transparent};
    double borderWidth = 0;
    std::optional<double> cornerRadius;
    QColor background{Qt::transparent};
    bool clipped = false;
};

ButtonLook buttonLook(const QAbstractButton* button);

void applyOutlineStyle(QAbstractButton* button, const QColor& background, const QColor& tint, double cornerRadius);
// Same as the outline, with the content clipped to the rounded corners.
void applyClippedOutlineStyle(QAbstractButton* button, const QColor& background, const QColor& tint,
                              double cornerRadius);
void applyWhiteOutlineStyle(QAbstractButton* button, const QColor& background);
// The width a button with a look needs so that its title (in the looks' font) clears the rounded ends
// of its outline: never less than `minimum`, the design's width for short titles.
int fittedButtonWidth(const QAbstractButton* button, int minimum);
void applyRedOutlineStyle(QAbstractButton* button, const QColor& background);
// Layout choices: a selected button shows a thin border; an unselected one hides it but keeps its colour.
void applySelectedStyle(QAbstractButton* button, bool selected);
void applyEnabledStyle(QAbstractButton* button, bool enabled);
void setTitleColor(QAbstractButton* button, const QColor& color);

// Every button of the application is drawn at 0.3 opacity while disabled and opaque while enabled.
// Installed once on the application at start-up; calling it again does nothing.
void installButtonFading();
// The opacity a button is drawn with (1.0 when no fading applies).
double buttonOpacity(const QWidget* button);

} // namespace lc
