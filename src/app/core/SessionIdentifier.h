#pragma once

// The identifier this computer gives boards as "uid": fixed once at launch (the shell sets it), read by
// the channel's messages and the windows. Main thread.

#include <QString>

namespace lc {

QString sessionIdentifier();
void setSessionIdentifier(const QString& identifier);

} // namespace lc
