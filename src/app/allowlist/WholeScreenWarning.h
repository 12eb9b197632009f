#pragma once

// Where the desktop shares a screen whole (a Wayland compositor through the portal), the allow list
// cannot leave applications out of a cast. While the list is on, casting the whole screen is offered
// there only after this sheet has said that every application on the screen will be visible and the
// user went on; casting a window stays as it is.

#include "app/ui/AlertSheet.h"
#include "platform/capture/ScreenSource.h"

#include <functional>

namespace lc::WholeScreenWarning {

// True while the allow list is on with applications on it and `source` cannot hide windows.
bool isNeeded(const ScreenSource& source);

// The sheet, for the caller to present; `answer` gets true when the user goes on with the whole
// screen, false when they do not (cancel, Escape, or the sheet withdrawn).
AlertSheet* make(std::function<void(bool)> answer);

} // namespace lc::WholeScreenWarning
