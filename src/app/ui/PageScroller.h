#pragma once

// A page taller than the screen's free height scrolls inside its window instead of running past the
// screen's edge; scroll bars drawn in the pages' own dark colours.

#include <QString>

#include <functional>

class QScrollArea;
class QWidget;

namespace lc {

// A frameless scroll area holding `view`, which keeps at least `height` and fills the area when it is
// taller. Scroll bars show only when the area is shorter than the view.
QScrollArea* makePageScroller(QWidget* view, int height, QWidget* parent = nullptr);
// The same, with the view made by `makeView` inside the area (its argument is the view's parent). A view
// made where it stays is styled once, as it is first shown; one moved into the area after its widgets got
// their style sheets has every one of them styled again, sheets parsed anew, as it moves.
QScrollArea* makePageScroller(const std::function<QWidget*(QWidget* parent)>& makeView, int height,
                              QWidget* parent = nullptr);

// The style of a thin light scroll bar on a dark page, for any scroll area's style sheet.
QString darkScrollBarStyle();

} // namespace lc
