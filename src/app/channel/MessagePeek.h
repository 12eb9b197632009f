#pragma once

// A quick look at a line from the board before anything is built from it: whether it is a JSON object
// and, if so, its top-level "type". Most lines are plain ASCII JSON of a few known shapes; for those the
// look decides without allocating. It is strict and never decides for the full reader: whatever it does
// not fully understand (text beyond ASCII, escapes in a top-level key or in the type, exponents, deep
// nesting, a byte order mark, anything invalid) is left undecided, and the full JSON reader has the last
// word on it. So a line the look takes as an object is one the full reader takes too, with the same type.

#include <QByteArrayView>
#include <QVariantMap>

#include <cstring>
#include <functional>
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

    // A top-level member as the look read it.
    struct Member {
        enum class Kind : quint8 { text, integer, boolean, null, object, array };
        QByteArrayView key;
        // A text's characters without its quotes; the JSON of an object or an array.
        QByteArrayView value;
        Kind kind = Kind::null;
        // An integer's value; 1 or 0 for a Boolean.
        qint64 number = 0;
    };
    static constexpr int kMaxMembers = 24;

    Verdict verdict = Verdict::undecided;
    QByteArrayView type;
    // For a typed object whose members are all plain (keys and texts without escapes, whole numbers of at
    // most 18 digits, true, false, null, or an object or array kept as its JSON text), each key once and
    // at most kMaxMembers of them: the members, in the line's order, as the full reader reads them.
    // False for anything else, which is then for the full reader.
    bool flat = false;
    int memberCount = 0;
    // Room for the members, left unset (it is most of this object, made for every line): a look fills the
    // first memberCount, and only those are ever read.
    struct MemberRoom {
        MemberRoom() {}
        Member& operator[](std::size_t index) { return items[index]; }
        const Member& operator[](std::size_t index) const { return items[index]; }
        union {
            Member items[kMaxMembers];
        };
    };
    MemberRoom members;

    // Whether two keys are the same bytes: keys are short and most differ in length or first letter, which
    // this looks at before comparing the rest.
    static bool sameKey(QByteArrayView one, QByteArrayView other)
    {
        return one.size() == other.size()
            && (one.isEmpty() || (one.front() == other.front() && std::memcmp(one.data(), other.data(), static_cast<std::size_t>(one.size())) == 0));
    }

    // The member under `key`, if the look read the line flat and it has one.
    const Member* member(QLatin1StringView key) const;

    static MessagePeek of(QByteArrayView line);
    // Reads `array`, the JSON text of an array, as a list of flat objects: gives `element` each one in turn
    // as a look at it (flat, typed or untyped). False, the array left to the full reader, when an element
    // is not a flat object, when the text is not such an array, or as soon as `element` returns false.
    static bool forEachFlatObject(QByteArrayView array, const std::function<bool(const MessagePeek&)>& element);
    // The line as a map, for the common flat objects: plain ASCII keys, strings without escapes, whole
    // numbers of at most 18 digits, true, false and null. The map is the one the full reader would make
    // (QJsonObject::toVariantMap); anything else (nesting, escapes, fractions, repeated keys) is left to it.
    static std::optional<QVariantMap> flatObject(QByteArrayView line);
};

} // namespace lc
