#include "app/channel/ReverseControl.h"

#include "platform/foundation/Log.h"

#include <atomic>

namespace lc {

namespace {

std::atomic<int> openSessions{0};

} // namespace

ReverseControlSession::ReverseControlSession()
{
    if (openSessions.fetch_add(1) == 0)
        LC_LOG_INFO("[ReverseControl] the board may now press keys on this computer");
}

ReverseControlSession::~ReverseControlSession()
{
    if (openSessions.fetch_sub(1) == 1)
        LC_LOG_INFO("[ReverseControl] keys from the board are no longer accepted");
}

bool isReverseControlActive()
{
    return openSessions.load() > 0;
}

} // namespace lc
