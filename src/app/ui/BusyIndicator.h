#pragma once

// A spinner laid over a control while what the control started is under way (a request the board has not
// answered yet, a window still being prepared): over the control's middle, or in its top-right corner where
// the control's own picture should stay in sight. It follows the control's size and goes with setBusy(false).

class QWidget;

namespace lc {

enum class BusyPlace { middle, corner };

void setBusy(QWidget* control, bool busy, BusyPlace place = BusyPlace::middle);
bool isBusy(const QWidget* control);

} // namespace lc
