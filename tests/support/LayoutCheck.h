#pragma once

// Checks what a user would see of a window: every text fits its widget, every visible child lies inside its
// parent, every picture a widget paints lies inside it and (at scale 2) brings the pixels the screen needs, no
// two texts overlap, and the window fits a small screen. Works on any top-level widget (a main
// window, a sheet, a floating bar); the failures read as a list of sentences naming the widgets.

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

class QWidget;

namespace lc::test {

struct LayoutRules {
    // The smallest available screen area the window must fit (scrolling content is fine).
    QSize available{1024, 600};
    // Widgets whose text is meant to be cut with an ellipsis when it is long.
    QList<const QWidget*> elided;
    // Widgets the check leaves out with everything inside them (for example a picture of another program).
    QList<const QWidget*> ignored;
};

// Empty when the window passes. The window should be shown and laid out.
QStringList layoutProblems(QWidget* window, const LayoutRules& rules = {});

// The window's picture as build/test-screenshots/<name>@<scale>x.png (scale is the device pixel ratio);
// returns the file's path, empty when it could not be written.
QString saveScreenshot(QWidget* window, const QString& name);

// Both of the above, for EXPECT_TRUE(goodLayout(window, "discovery")): the picture first, so that a failing
// layout can be looked at.
::testing::AssertionResult goodLayout(QWidget* window, const QString& name, const LayoutRules& rules = {});

} // namespace lc::test
