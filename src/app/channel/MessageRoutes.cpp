#include "app/channel/MessageRoutes.h"

#include "app/channel/IncomingMessage.h"

#include "platform/foundation/Log.h"

namespace lc {

void MessageRoutes::route(const char* type, Handler handler)
{
    const QString name = QString::fromLatin1(type);
    if (byType_.contains(name))
        LC_LOG_ERROR("[MessageRoutes] \"{}\" is routed twice; the later handler wins", type);
    byType_.insert(name, std::move(handler));
}

void MessageRoutes::route(const char* type, const char* key, Commands commands, Handler otherwise, Handler first)
{
    QHash<QString, Handler> byValue;
    for (auto& [value, handler] : commands)
        byValue.insert(QString::fromLatin1(value), std::move(handler));
    route(type, [key = QString::fromLatin1(key), byValue = std::move(byValue), otherwise = std::move(otherwise),
                 first = std::move(first)](const IncomingMessage& message) {
        if (first)
            first(message);
        const auto value = message.requireText(key);
        if (!value)
            return;
        if (const auto found = byValue.constFind(*value); found != byValue.constEnd())
            (*found)(message);
        else if (otherwise)
            otherwise(message);
    });
}

void MessageRoutes::dispatch(const IncomingMessage& message) const
{
    dispatch(message, handlerOf(message.type()));
}

void MessageRoutes::dispatch(const IncomingMessage& message, const Handler* handler) const
{
    if (handler)
        (*handler)(message);
    else if (fallback_)
        fallback_(message);
}

} // namespace lc
