#pragma once

// The overlay that explains the floating tool bar the first time the user casts the screen: the screen
// darkened around the bar and a tip under each of its buttons (stop, annotation, screenshot, extend), with
// a line up to the button. A click (its release) tells the delegate; the owner hides the view.

#include "app/ui/TutorialOverlay.h"

namespace lc {

class ScreenViewFloatingBar;

class ScreenCaptureTutorialView : public TutorialOverlay {
    Q_OBJECT
public:
    static constexpr int kTipPixels = 20;

    explicit ScreenCaptureTutorialView(QWidget* parent = nullptr);

    static SeenFlag seen();
    // The bar whose buttons the tips explain.
    void setBar(const ScreenViewFloatingBar* bar);
};

} // namespace lc
