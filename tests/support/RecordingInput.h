#pragma once

// The input layer's double: records what would have been posted, in order, as short texts, and plays
// key events into the tap when the test says so. Either half can report that the desktop lacks it, like
// an X server without XTEST or XInput 2.

#include "platform/input/InputInjector.h"
#include "platform/input/KeyTap.h"

#include <QSet>
#include <QStringList>

namespace lc {

class RecordingInput final : public InputInjector, public KeyTap {
public:
    // Texts of the calls, as recorded.
    static QString keyText(KeySym key, KeyModifiers modifiers);
    static QString pointText(QPointF point);

    // InputInjector
    bool isPostingAvailable() override { return injectorAvailable; }
    bool pressKey(KeySym key, KeyModifiers modifiers) override;
    void moveCursor(QPointF point) override;
    void postMouseButton(MouseButton button, bool down, QPointF point, int clickCount) override;
    void postMouseDrag(MouseButton button, QPointF point) override;
    void postScroll(int verticalPixels, int horizontalPixels) override;

    // KeyTap
    bool isWatchingAvailable() override { return tapAvailable; }
    bool start(Handler handler) override;
    void stop() override;
    bool isRunning() const override { return running_; }
    // What the desktop's keyboard does next; reaches the handler only while running.
    void play(const KeyTapEvent& event);

    bool injectorAvailable = true;
    bool tapAvailable = true;
    // Keys the pretend keyboard does not have.
    QSet<KeySym> missingKeys;
    // "key 0x39 shift", "move 10,20", "button left down 10,20 x2", "drag left 10,20", "scroll 30 0".
    QStringList calls;
    int starts = 0;
    int stops = 0;

private:
    bool running_ = false;
    Handler handler_;
};

} // namespace lc
