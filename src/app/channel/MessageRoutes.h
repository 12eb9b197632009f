#pragma once

// Which handler takes a message from the board: by its "type", and for the types that carry a
// sub-command, by the text under that key ("cmd" or "action"). Each group of messages registers its
// own types and sub-commands; a type nobody registered is for the fallback.

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace lc {

class IncomingMessage;

class MessageRoutes {
public:
    using Handler = std::function<void(const IncomingMessage&)>;

    using Commands = std::vector<std::pair<const char*, Handler>>;

    // The whole type goes to `handler`.
    void route(const char* type, Handler handler);
    // The type goes by the text under `key` ("cmd" or "action"); a message without it is dropped (the
    // reader logs it). `otherwise` takes a value that is not listed (dropped when empty); `first` runs
    // before the key is read, whatever it holds.
    void route(const char* type, const char* key, Commands commands, Handler otherwise = {}, Handler first = {});
    void setFallback(Handler handler) { fallback_ = std::move(handler); }

    // A member function of a message group as a handler.
    template <typename Group>
    static Handler bind(Group* group, void (Group::*handle)(const IncomingMessage&))
    {
        return [group, handle](const IncomingMessage& message) { (group->*handle)(message); };
    }

    // Hands the message to its handler, or to the fallback.
    void dispatch(const IncomingMessage& message) const;
    // The same with the handler already looked up (none: the fallback), so that a line whose route was
    // asked for before it was read looks its type up once.
    void dispatch(const IncomingMessage& message, const Handler* handler) const;
    QStringList types() const { return byType_.keys(); }
    // The handler of `type`'s own; none when it is for the fallback.
    const Handler* handlerOf(const QString& type) const
    {
        const auto found = byType_.constFind(type);
        return found == byType_.constEnd() ? nullptr : &found.value();
    }

private:
    QHash<QString, Handler> byType_;
    Handler fallback_;
};

} // namespace lc
