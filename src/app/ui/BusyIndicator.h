#pragma once

// A spinner laid over a control while what the control started is under way (a request the board has not
// answered yet, a window still being prepared): over the control's middle, or in its top-right corner where
// the control's own picture should stay in sight. It follows the control's size and goes with setBusy(false).
// A view that waits for its first picture says so with a waiting note instead: the spinner above a few words.

class QString;
class QWidget;

namespace lc {

enum class BusyPlace { middle, corner };

void setBusy(QWidget* control, bool busy, BusyPlace place = BusyPlace::middle);
bool isBusy(const QWidget* control);

// A note over the whole of `view`, following its size, that says what the view waits for: the kit's spinner
// turning above `words`, centred, light on the view's dark picture. Presses go through it to the view. The
// caller hides it when the wait ends.
QWidget* makeWaitingNote(QWidget* view, const QString& words);

} // namespace lc
