#include "app/core/SessionIdentifier.h"
#include "platform/foundation/MainQueue.h"

namespace lc {

namespace {

QString& current()
{
    static QString identifier;
    return identifier;
}

} // namespace

QString sessionIdentifier()
{
    return current();
}

void setSessionIdentifier(const QString& identifier)
{
    LC_ASSERT_MAIN_THREAD();
    current() = identifier;
}

} // namespace lc
