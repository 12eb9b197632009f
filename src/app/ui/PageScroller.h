#pragma once

// A page taller than the screen's free height scrolls inside its window instead of running past the
// screen's edge; scroll bars drawn in the pages' own dark colours.

#include <QString>

class QScrollArea;
class QWidget;

namespace lc {

// A frameless scroll area holding `view`, which keeps at least `height` and fills the area when it is
// taller. Scroll bars show only when the area is shorter than the view.
QScrollArea* makePageScroller(QWidget* view, int height, QWidget* parent = nullptr);

// The style of a thin light scroll bar on a dark page, for any scroll area's style sheet.
QString darkScrollBarStyle();

} // namespace lc
