#pragma once

#include <QtCore/qnamespace.h>

namespace lc {

// Owners of the tutorial overlays: told when a click dismissed the overlay.
class TutorialViewDelegate {
public:
    virtual ~TutorialViewDelegate() = default;
    virtual void tutorialViewDidDismiss() = 0;
};

// From the keyboard an overlay goes the way a click sends it: Return, Enter, Escape or Space.
inline bool isTutorialDismissKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Space;
}

} // namespace lc
