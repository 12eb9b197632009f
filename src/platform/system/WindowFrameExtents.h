#pragma once

// The frame a window manager draws around a top-level window (title bar and borders), known before the
// window is first shown, so that the window can be placed with its title bar on the screen. Main thread.

#include <QMargins>
#include <QtGlobal>

#include <optional>

namespace lc {

class WindowFrameExtents {
public:
    // The frame of the window `windowId` in device pixels (left, top, right, bottom): read from the window
    // once the window manager framed it; before that, asked of the window manager, waiting at most
    // `timeoutMs` for its answer. None when the program does not run on X, no window manager says it, or
    // the answer does not come in time (then it is not asked again in this run).
    static std::optional<QMargins> of(quintptr windowId, int timeoutMs = kAnswerTimeoutMs);

    static constexpr int kAnswerTimeoutMs = 300;
};

} // namespace lc
