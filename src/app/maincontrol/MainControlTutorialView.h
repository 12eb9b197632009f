#pragma once

// The moderator window's one-page tutorial, laid over the whole window: the window darkened and eight
// tips beside the controls they explain (the advanced settings, the layouts, the client list and the
// controls of a client's row). A click anywhere tells the delegate.

#include "app/ui/TutorialOverlay.h"

namespace lc {

class MainControlView;

class MainControlTutorialView : public TutorialOverlay {
    Q_OBJECT
public:
    explicit MainControlTutorialView(QWidget* parent = nullptr);

    // The controls the tips explain: the advanced-settings button of the toolbar and the page's own. The
    // tips about a client's row point at the first row, or at the list while it has none; call again when
    // the rows change.
    void setControls(QWidget* advanceButton, const MainControlView* view);
};

} // namespace lc
