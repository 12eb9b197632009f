#pragma once

// How many X resources (windows, pixmaps, graphics contexts, pictures, damage objects, ...) a process's
// connections to an X server hold now, as the server counts them (the X-Resource extension).

#include <QString>
#include <QtGlobal>

#include <optional>

namespace lc::test {

// The sum over every connection of process `pid` to `display`; none when the server cannot tell.
std::optional<int> xResourcesOfProcess(const QString& display, qint64 pid);

} // namespace lc::test
