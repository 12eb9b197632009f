#pragma once

// Cuts the board's byte stream into lines at "\n" and tells the keepalive answer "ack" from every other
// line. A line must be valid UTF-8 and at most kMaxLineBytes long; a line that is not is dropped whole and
// the stream carries on with the next one, so one bad line never stalls the channel or grows memory.
// One framer serves one connection: a line cut off by a lost connection dies with its framer.

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace lc {

class LineFramer {
public:
    // Far above any message the board sends; a line beyond it is dropped.
    static constexpr qsizetype kMaxLineBytes = 512 * 1024;

    enum class Drop { invalidUtf8, tooLong };

    struct Handlers {
        std::function<void()> ack;
        // Every complete line other than "ack", without its "\n", as the board sent it: valid UTF-8 (a
        // byte order mark included) that the JSON reader takes as it is. Empty lines included. The view
        // holds only while the handler runs.
        std::function<void(QByteArrayView line)> line;
        // A line that was dropped, with its length in bytes (as far as it was read).
        std::function<void(Drop reason, qsizetype bytes)> dropped;
    };

    explicit LineFramer(Handlers handlers, qsizetype maxLineBytes = kMaxLineBytes);

    // Feeds the next bytes of the stream; handlers run before this returns, in stream order.
    void feed(const char* data, qsizetype size);
    void feed(const QByteArray& bytes) { feed(bytes.constData(), bytes.size()); }

    // Bytes of an unfinished line held now, and the memory reserved for them.
    qsizetype pendingBytes() const { return pending_.size(); }
    qsizetype heldBytes() const { return pending_.capacity(); }

private:
    void finishLine(const char* data, qsizetype size);

    Handlers handlers_;
    qsizetype maxLineBytes_;
    QByteArray pending_;
    // Inside a line that is already too long: skip up to its "\n".
    bool skipping_ = false;
    qsizetype skipped_ = 0;
};

} // namespace lc
