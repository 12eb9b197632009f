#pragma once

// A network of the test's own: moves this test process (the calling thread, and every thread and child
// process it starts from then on) into a new network namespace laid out like the test run's (loopback,
// the veth pair lc-test0/lc-test1 with 10.201.0.1/24 and the default route). What the test changes in
// it nobody else sees, and what other tests change does not reach it. Call it on the main thread before
// the test opens its sockets; it lasts for the rest of the process (ctest runs each test in one).
// Needs the root of scripts/test's sandbox; false elsewhere.

#include <QString>
#include <QStringList>

namespace lc::test {

bool enterPrivateNetwork(QString* error = nullptr);
// Runs `ip` with `arguments` in the current network; true when it succeeded.
bool ip(const QStringList& arguments);

} // namespace lc::test
