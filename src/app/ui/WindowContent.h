#pragma once

// Pages of the main window: swapping the page shown and sizing the window around a page.

#include <QPoint>
#include <QSize>

class QMainWindow;
class QWidget;

namespace lc {

// On the next turn of the main queue, makes `to` the content of the main window that shows `from`. When
// `from` is no longer a window's content by then (a page already replaced), nothing changes and `to` is
// deleted. The window keeps its place; the new page sizes it when it comes on screen.
void switchWindowContent(QWidget* from, QWidget* to);

// The application's one main window, registered by the shell when it makes it; sheets that the board
// asks for are shown on it. Without a registration, a visible main window (the one named "MainWindow"
// first), or none.
void setMainWindow(QMainWindow* window);
QMainWindow* mainWindow();

// Fixes the size of the content area of the window that shows `page` (the menu bar, when it is drawn in
// the window, comes on top). A page that is a window of its own gets the size itself.
void setWindowContentSize(QWidget* page, QSize size);

// Centres `window` on the screen that holds the pointer, inside that screen's available area.
void placeOnPointerScreen(QWidget* window);
// Puts `window` at `origin`, the top left of its content (inside the frame, as geometry() gives it) where
// the last run left it, when a screen still holds that point, kept inside that screen's available area. False, and the window left where it was, when no screen
// holds it (a monitor unplugged since, another layout).
bool placeAtRememberedOrigin(QWidget* window, QPoint origin);
// Moves `window` back inside the available area of its screen where it reaches past an edge.
void keepOnScreen(QWidget* window);

} // namespace lc
