#pragma once

// The sheets that concern the whole application, presented on the main window's current content (the
// discovery or the home page, whose dismissal handling then reads how they ended). The shell owns the
// one presenter; its factory makes the sheets that exist in this build.

#include "app/ui/AppSheetPresenter.h"

namespace lc {

// Main thread.
AppSheetPresenter& applicationSheets();

} // namespace lc
