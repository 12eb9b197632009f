#pragma once

// Where the board's key presses go: the keyboard bridge presses and releases the named key ("VK_" names)
// on this computer. A name it does not know does nothing.

#include <QString>

namespace lc {

class KeySimulator {
public:
    virtual ~KeySimulator() = default;
    virtual void simulateKey(const QString& name) = 0;
};

} // namespace lc
