#pragma once

// Keyboard use of a window as a test sees it: where Tab takes the focus, whether that follows the reading
// order, and whether a focused control shows that it has the focus.

#include <QList>

#include <gtest/gtest.h>

class QWidget;

namespace lc::test {

// Gives `window` the keyboard, then presses Tab `presses` times from the current focus; the widgets that
// got the focus in turn.
QList<QWidget*> tabThrough(QWidget* window, int presses);

// Rows top to bottom, each left to right: every widget lies after the one before it.
::testing::AssertionResult inReadingOrder(const QList<QWidget*>& widgets);

// The widget looks different with the keyboard focus than without it.
::testing::AssertionResult showsFocus(QWidget* widget);

// The keyboard focus lies on a shown control of `window` that shows it, so the user sees where keys go.
::testing::AssertionResult focusIsSeenIn(QWidget* window);

} // namespace lc::test
