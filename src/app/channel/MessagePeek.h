#pragma once

// A quick look at a line from the board before anything is built from it: whether it is a JSON object
// and, if so, its top-level "type". Most lines are plain ASCII JSON of a few known shapes; for those the
// look decides without allocating. It is strict and never decides for the full reader: whatever it does
// not fully understand (text beyond ASCII, escapes in a top-level key or in the type, exponents, deep
// nesting, a byte order mark, anything invalid) is left undecided, and the full JSON reader has the last
// word on it. So a line the look takes as an object is one the full reader takes too, with the same type.

#include <QByteArrayView>
#include <QVariantMap>

#include <optional>

namespace lc {

struct MessagePeek {
    enum class Verdict {
        // A JSON object whose "type" is a non-empty string; `type` views its text in the line.
        typed,
        // A JSON object without a usable "type" (none, not a string, or empty).
        untyped,
        // Left to the full reader.
        undecided,
    };

    Verdict verdict = Verdict::undecided;
    QByteArrayView type;

    static MessagePeek of(QByteArrayView line);
    // The line as a map, for the common flat objects: plain ASCII keys, strings without escapes, whole
    // numbers of at most 18 digits, true, false and null. The map is the one the full reader would make
    // (QJsonObject::toVariantMap); anything else (nesting, escapes, fractions, repeated keys) is left to it.
    static std::optional<QVariantMap> flatObject(QByteArrayView line);
};

} // namespace lc
