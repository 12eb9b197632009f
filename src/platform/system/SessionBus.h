#pragma once

// The desktop session's D-Bus. Without DBUS_SESSION_BUS_ADDRESS, libdbus "autolaunches" a private bus
// through dbus-launch, and that daemon outlives the program. The program never wants that: either the
// session has a bus (named in the environment or at the standard per-user socket) or D-Bus services
// (the screen-capture portal, sleep inhibition) are simply unavailable.

#include <QString>

namespace lc::SessionBus {

// Called once before the first D-Bus use (before QApplication, whose accessibility bridge connects
// early): names the per-user socket $XDG_RUNTIME_DIR/bus (or /run/user/<uid>/bus) as the session bus
// address when the environment names none, so that a missing bus is a failed connection, never an
// autolaunch. Returns the address in use.
QString preventAutolaunch();

} // namespace lc::SessionBus
