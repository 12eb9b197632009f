#include "StartupMessages.h"

#include "TestUtil.h"

#include <QByteArray>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include <poll.h>

#include <X11/Xlib.h>

namespace lc::test {

struct StartupMessages::State {
    Display* x = nullptr;
    std::atomic<bool> stop{false};
    std::thread thread;
    mutable std::mutex mutex;
    std::vector<Message> messages;
};

StartupMessages::StartupMessages(const QString& display) : state_(std::make_unique<State>())
{
    state_->x = XOpenDisplay(display.toLocal8Bit().constData());
    if (!state_->x)
        return;
    Display* x = state_->x;
    const Atom begin = XInternAtom(x, "_NET_STARTUP_INFO_BEGIN", False);
    const Atom more = XInternAtom(x, "_NET_STARTUP_INFO", False);
    // The messages go to the root window with the property-change mask.
    XSelectInput(x, DefaultRootWindow(x), PropertyChangeMask);
    XSync(x, False);
    state_->thread = std::thread([state = state_.get(), begin, more] {
        std::map<Window, QByteArray> pieces;
        while (!state->stop) {
            if (!XPending(state->x)) {
                pollfd descriptor{ConnectionNumber(state->x), POLLIN, 0};
                ::poll(&descriptor, 1, 20);
                continue;
            }
            XEvent event;
            XNextEvent(state->x, &event);
            if (event.type != ClientMessage || event.xclient.format != 8
                || (event.xclient.message_type != begin && event.xclient.message_type != more))
                continue;
            QByteArray& text = pieces[event.xclient.window];
            if (event.xclient.message_type == begin)
                text.clear();
            const QByteArray piece(event.xclient.data.b, 20);
            const qsizetype end = piece.indexOf('\0');
            text += piece.left(end < 0 ? piece.size() : end);
            if (end >= 0) {
                const std::lock_guard lock(state->mutex);
                state->messages.push_back({QString::fromUtf8(text), event.xclient.window});
                pieces.erase(event.xclient.window);
            }
        }
    });
}

StartupMessages::~StartupMessages()
{
    state_->stop = true;
    if (state_->thread.joinable())
        state_->thread.join();
    if (state_->x)
        XCloseDisplay(state_->x);
}

bool StartupMessages::listening() const
{
    return state_->x != nullptr;
}

std::vector<StartupMessages::Message> StartupMessages::received() const
{
    const std::lock_guard lock(state_->mutex);
    return state_->messages;
}

QString StartupMessages::firstNewId() const
{
    for (const Message& message : received()) {
        if (message.text.startsWith(QLatin1String("new:")))
            return value(message.text, QStringLiteral("ID"));
    }
    return {};
}

std::optional<StartupMessages::Message> StartupMessages::waitForRemove(const QString& id, int timeoutMs) const
{
    std::optional<Message> found;
    waitUntil(
        [&] {
            for (const Message& message : received()) {
                if (message.text.startsWith(QLatin1String("remove:")) && value(message.text, QStringLiteral("ID")) == id)
                    found = message;
            }
            return found.has_value();
        },
        timeoutMs);
    return found;
}

QString StartupMessages::value(const QString& text, const QString& key)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    QString current;
    QString currentKey;
    bool inKey = true;
    bool quoted = false;
    for (qsizetype i = colon + 1; i <= text.size(); ++i) {
        const QChar c = i < text.size() ? text.at(i) : QChar(u' ');
        if (inKey) {
            if (c == u'=') {
                inKey = false;
                currentKey = current.trimmed();
                current.clear();
            } else {
                current += c;
            }
        } else if (c == u'\\' && i + 1 < text.size()) {
            current += text.at(++i);
        } else if (c == u'"') {
            quoted = !quoted;
        } else if (c == u' ' && !quoted) {
            if (currentKey == key)
                return current;
            inKey = true;
            current.clear();
        } else {
            current += c;
        }
    }
    return {};
}

} // namespace lc::test
