#pragma once

// Posts keys and pointer events through the X server's XTEST extension, on a connection of its own that
// opens at first use. Without an X display (a Wayland session with no X access) or without XTEST, it
// logs the reason once and posts nothing.

#include "platform/input/InputInjector.h"

#include <QByteArray>

#include <memory>

namespace lc {

class X11InputInjector final : public InputInjector {
public:
    // Pixels of scrolling that make one wheel step on X, where scrolling comes in steps only.
    static constexpr int kPixelsPerWheelStep = 50;

    // `displayName` empty: the display of the environment (DISPLAY).
    explicit X11InputInjector(QByteArray displayName = {});
    ~X11InputInjector() override;
    X11InputInjector(const X11InputInjector&) = delete;
    X11InputInjector& operator=(const X11InputInjector&) = delete;

    bool isPostingAvailable() override;
    bool pressKey(KeySym key, KeyModifiers modifiers) override;
    void moveCursor(QPointF point) override;
    void postMouseButton(MouseButton button, bool down, QPointF point, int clickCount) override;
    void postMouseDrag(MouseButton button, QPointF point) override;
    void postScroll(int verticalPixels, int horizontalPixels) override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace lc
