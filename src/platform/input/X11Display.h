#pragma once

// A connection of the input layer's own to an X display (the toolkit's connection is not ours to use
// from here), opened at first use. Without the X headers: Display is the Xlib structure behind _XDisplay.

#include <QByteArray>

#include <functional>

struct _XDisplay;

namespace lc {

class X11Display {
public:
    // `name` empty: the display of the environment (DISPLAY).
    explicit X11Display(QByteArray name);
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    // The connection, opened at the first call: `unreachable` logs that no X server answered, `usable`
    // checks the server (its extensions) and logs why it will not do. Both get the display's name for
    // the log. A failure is final: later calls return null without a word.
    _XDisplay* open(const std::function<void(const QByteArray& name)>& unreachable,
                    const std::function<bool(_XDisplay* display, const QByteArray& name)>& usable);
    // Null until open() succeeded.
    _XDisplay* get() const { return display_; }

private:
    QByteArray name_;
    bool opened_ = false;
    _XDisplay* display_ = nullptr;
};

} // namespace lc
