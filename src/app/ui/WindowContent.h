#pragma once

// Pages of the main window: swapping the page shown and sizing the window around a page.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QMainWindow;
class QScreen;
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

// The content area of the main window on the pages of a session (discovery, home, moderator, shared files,
// BYOM, network test): the window keeps one size from page to page, and a page taller than that scrolls
// inside it. Toolbars are part of it.
inline constexpr QSize kMainWindowContentSize{426, 656};

// Fixes the size of the content area of the window that shows `page` (the menu bar, when it is drawn in
// the window, comes on top), no larger than its screen's available area leaves inside the window's frame.
// A page that is a window of its own gets the size itself.
void setWindowContentSize(QWidget* page, QSize size);

// The frame the window manager draws around the top-level `window` (title bar, borders), in the window's
// own units: as the toolkit knows it once the window is framed, before that as the window manager says
// it will be. Zero where nothing frames the window.
QMargins windowFrameMargins(QWidget* window);

// The functions below place a window by its frame: all of the frame, title bar included, lies inside the
// screen's available area. They work before the window is first shown as well as after.

// Centres `window` on the screen that holds the pointer, inside that screen's available area.
void placeOnPointerScreen(QWidget* window);
// Puts `window` at `origin`, the top left of its content (inside the frame, as geometry() gives it) where
// the last run left it, when a screen still holds that point, kept inside that screen's available area.
// False, and the window left where it was, when no screen holds it (a monitor unplugged since, another
// layout).
bool placeAtRememberedOrigin(QWidget* window, QPoint origin);
// Gives `window` the content geometry `content`, made smaller where `screen`'s available area cannot hold
// it with the frame, and moved as little as keeps the frame inside that area.
void fitOnScreen(QWidget* window, QRect content, const QScreen* screen);
// Moves `window` back inside the available area of its screen where its frame reaches past an edge.
void keepOnScreen(QWidget* window);
// Every framed top-level window of the application, once its window manager has framed it after it was
// shown, is moved as little as brings all of its frame onto its screen: a window placed before its frame was
// known (a window manager that did not tell it in time) still ends with its title bar on the screen. A
// window the user moves afterwards stays where the user puts it. Installed once at start-up.
void installFrameKeeper();
// Puts `window` beside `anchor` (another top-level window) on the anchor's screen: to its right where there is
// room for all of the window's frame, else to its left, else over its middle; tops aligned, and all of the
// frame on the screen.
void placeBeside(QWidget* window, const QWidget* anchor);

} // namespace lc
