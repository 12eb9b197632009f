#pragma once

// The first-use overlay of the board view: over the whole window, tool bar included, it darkens the window
// around the tool bar's touch, annotation and screenshot buttons, puts a tip under each with a line up to
// it, and shows the board-to-computer illustration in the room below, scaled with the window. A click (or
// Return, Space, Escape) tells the delegate; the window hides the overlay and remembers it was seen.

#include "app/ui/TutorialOverlay.h"

namespace lc {

class SyncTutorialView : public TutorialOverlay {
    Q_OBJECT
public:
    static constexpr const char* kArtwork = "onboarding_board_to_device_background";
    static constexpr const char* kTouchKey = "TutorialSyncTouchDescription";
    static constexpr const char* kAnnotationKey = "TutorialSyncAnnotationDescription";
    static constexpr const char* kScreenshotKey = "TutorialSyncScreenshotDescription";
    static constexpr int kTextPixels = 20;

    explicit SyncTutorialView(QWidget* parent = nullptr);

    static SeenFlag seen();
    // The tool bar's buttons the tips explain.
    void setButtons(QWidget* touch, QWidget* annotation, QWidget* screenshot);
};

} // namespace lc
