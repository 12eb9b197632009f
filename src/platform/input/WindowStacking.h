#pragma once

// Where a program's floating controls can live on this desktop. An X server lets a frameless window
// stay above the others over a whole screen and let clicks through (an overlay); a Wayland compositor
// places and stacks every window itself and lets no client cover a screen above the others, so there
// the controls go in an ordinary top-level window that the desktop frames and places. Main thread.

#include <optional>

namespace lc {

class WindowStacking {
public:
    enum class FloatingControls {
        // A frameless window above the others over the screen, taking only the clicks meant for it.
        screenOverlay,
        // An ordinary top-level window; the desktop decides where it goes and what is above it.
        ordinaryWindow,
    };

    // What this session offers: an ordinary window on a Wayland compositor, an overlay anywhere else
    // (an X server, and the off-screen platform of tests, where nothing is stacked at all).
    static FloatingControls floatingControls();

    // Tests: answer `kind` instead of looking at the session; none restores the session's answer.
    static void setFloatingControlsForTesting(std::optional<FloatingControls> kind);
};

} // namespace lc
