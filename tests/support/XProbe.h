#pragma once

// An X client of the test: a window over the whole screen that holds the keyboard focus and records
// every key, button and motion event the X server delivers to it, as the applications of a desktop
// would receive them.

#include <QPoint>
#include <QString>
#include <QStringList>

#include <memory>

namespace lc::test {

class XProbe {
public:
    explicit XProbe(const QString& display);
    ~XProbe();
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;

    // Maps the window, waits until the server reports it mapped, and gives it the keyboard focus.
    bool open();

    // What arrived so far, one text per event, in order:
    //   "press <keysym as typed>[ shift][ lock][ control][ alt]", "release <keysym>...",
    //   "button <n> down <x>,<y>", "button <n> up <x>,<y>", "motion <x>,<y>[ button1]".
    QStringList events();
    // Key and button events only (no motion).
    QStringList clicksAndKeys();
    // Waits until at least `count` key and button events have arrived.
    bool waitForClicksAndKeys(int count, int timeoutMs = 10000);
    void clear();
    // The pointer's position on the root window, as the server tells it now.
    QPoint pointer();

private:
    void poll();

    struct State;
    std::unique_ptr<State> state_;
};

} // namespace lc::test
