#pragma once

// Which way the system would send to an address right now. A connection keeps working across a network
// change exactly when this answer stays the same for its peer.

#include <QHostAddress>

namespace lc {

// The local address the system would send from to reach `destination` now; null when no route leads
// there (or `destination` is not an IP address). Asks the routing table only: nothing is sent.
QHostAddress sourceAddressTowards(const QHostAddress& destination);

} // namespace lc
