#pragma once

namespace lc {

// Owners of the tutorial overlays: told when a click (or Escape, Return, Enter, Space) ended the overlay.
class TutorialViewDelegate {
public:
    virtual ~TutorialViewDelegate() = default;
    virtual void tutorialViewDidDismiss() = 0;
};

} // namespace lc
