#pragma once

// The identifier the next screenshot request to the board carries; an answer with another one is
// stale. Main thread only.

#include <QtGlobal>

namespace lc {

inline qint64 screenshotCallbackId = 100;

} // namespace lc
