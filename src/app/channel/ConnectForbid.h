#pragma once

// Why the board refused this computer, as the "SocketConnectForbid" notification carries it.

#include "platform/foundation/NotificationCenter.h"

#include <QString>

namespace lc {

// The refusal in the user's words ("action" 0: the board does not want to be disturbed, 1: this computer
// is not authorised, 2: it is not in the board's group); empty for an action this program does not know.
QString connectForbidDescription(const Notification& notification);

} // namespace lc
