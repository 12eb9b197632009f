#include "app/core/SessionIdentifier.h"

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
    current() = identifier;
}

} // namespace lc
