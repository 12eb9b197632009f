#pragma once

// What a desktop's launch feedback hears on an X display: the startup-notification messages ("new: ...",
// "remove: ID=...") that launchers and programs send to the root window in 20-byte pieces, put together,
// each with the window that sent it. Listens from construction on, in a thread of its own.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace lc::test {

class StartupMessages {
public:
    struct Message {
        QString text;
        unsigned long sender = 0;
    };

    explicit StartupMessages(const QString& display);
    ~StartupMessages();
    StartupMessages(const StartupMessages&) = delete;
    StartupMessages& operator=(const StartupMessages&) = delete;

    bool listening() const;
    std::vector<Message> received() const;
    // The ID of the first "new:" message heard, empty before one came.
    QString firstNewId() const;
    // The "remove:" message for `id`, when one came within `timeoutMs`.
    std::optional<Message> waitForRemove(const QString& id, int timeoutMs = 20000) const;

    // The value of `key` in a message ("ID" in "new: ID=abc NAME=x" is "abc"), quotes undone.
    static QString value(const QString& text, const QString& key);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace lc::test
