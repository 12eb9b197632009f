#include "app/channel/MessagePeek.h"

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lc {
namespace {

// Nesting beyond this is rare enough to leave to the full reader, which has limits of its own.
constexpr int kMaxDepth = 64;
// Longer numbers are left to the full reader, which refuses those beyond the range of a double.
constexpr qsizetype kMaxNumberChars = 32;

// The key as a QString, shared by every map that has it: a board's messages use a few dozen keys, each
// kept in one of a fixed number of places chosen by its length and its ends, so that a key seen before
// costs a comparison instead of a new string, and a board sending ever new keys only replaces them.
QString sharedKey(QLatin1StringView text)
{
    struct Place {
        QByteArray bytes;
        QString key;
    };
    constexpr std::size_t kPlaces = 64;
    thread_local std::array<Place, kPlaces> places;
    const auto size = static_cast<std::size_t>(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t first = size ? bytes[0] : 0;
    const std::size_t last = size ? bytes[size - 1] : 0;
    Place& place = places[(size * 31 + first * 7 + last) % kPlaces];
    if (place.bytes.size() != text.size() || std::memcmp(place.bytes.constData(), text.data(), size) != 0) {
        place.bytes = QByteArray(text.data(), text.size());
        place.key = QString(text);
    }
    return place.key;
}

class Reader {
public:
    explicit Reader(QByteArrayView line) : at_(line.data()), end_(line.data() + line.size()) {}

    // False: undecided.
    bool topLevel(MessagePeek& peek)
    {
        skipSpace();
        bool flat = true;
        const bool object = members(peek, flat);
        skipSpace();
        if (!object || at_ != end_)
            return false;
        peek.verdict = peek.type.isEmpty() ? MessagePeek::Verdict::untyped : MessagePeek::Verdict::typed;
        peek.flat = flat && peek.verdict == MessagePeek::Verdict::typed;
        if (!peek.flat)
            peek.memberCount = 0;
        return true;
    }

    // An array of objects that are each flat, typed or not; false, undecided, for anything else, or when
    // `element` refuses one.
    bool flatObjects(const std::function<bool(const MessagePeek&)>& element)
    {
        skipSpace();
        const bool array = sequence('[', ']', [&] {
            MessagePeek peek;
            bool flat = true;
            if (!members(peek, flat) || !flat)
                return false;
            peek.verdict = peek.type.isEmpty() ? MessagePeek::Verdict::untyped : MessagePeek::Verdict::typed;
            peek.flat = true;
            return element(peek);
        });
        skipSpace();
        return array && at_ == end_;
    }

    // An object's members into `peek`; `flat` turns false when they are not all plain.
    bool members(MessagePeek& peek, bool& flat)
    {
        int types = 0;
        return sequence('{', '}', [&] {
            const char* key = at_;
            bool escaped = false;
            if (!string(escaped) || escaped)
                return false;
            const QByteArrayView keyText(key + 1, at_ - key - 2);
            const bool isType = MessagePeek::sameKey(keyText, QByteArrayView("type", 4));
            skipSpace();
            if (!take(':'))
                return false;
            skipSpace();
            if (isType) {
                // A second "type" is left to the full reader, whose rule for repeated keys decides.
                if (++types > 1)
                    return false;
            }
            MessagePeek::Member member;
            member.key = keyText;
            if (!memberValue(member, flat))
                return false;
            if (isType && member.kind == MessagePeek::Member::Kind::text) {
                // A type with escapes is for the full reader.
                if (member.value.isNull())
                    return false;
                peek.type = member.value;
            }
            if (flat) {
                if (peek.memberCount == MessagePeek::kMaxMembers || peek.member(QLatin1StringView(keyText)))
                    flat = false;
                else
                    peek.members[static_cast<std::size_t>(peek.memberCount++)] = member;
            }
            return true;
        });
    }

    // A top-level object of plain keys and plain values, as the full reader would give it.
    bool flatObject(std::map<QString, QVariant>& map)
    {
        skipSpace();
        const bool object = sequence('{', '}', [&] {
            const char* key = at_;
            bool escaped = false;
            if (!string(escaped) || escaped)
                return false;
            const auto keyText = QLatin1StringView(key + 1, at_ - key - 2);
            skipSpace();
            if (!take(':'))
                return false;
            skipSpace();
            std::optional<QVariant> item = plainValue();
            if (!item)
                return false;
            // A repeated key is left to the full reader, whose rule for it decides.
            return map.emplace(sharedKey(keyText), *std::move(item)).second;
        });
        skipSpace();
        return object && at_ == end_;
    }

private:
    // A top-level member's value, validated as value() does; `flat` turns false when it is not plain.
    bool memberValue(MessagePeek::Member& member, bool& flat)
    {
        using Kind = MessagePeek::Member::Kind;
        if (at_ >= end_)
            return false;
        const char* start = at_;
        switch (*at_) {
        case '"': {
            bool escaped = false;
            if (!string(escaped))
                return false;
            member.kind = Kind::text;
            if (escaped)
                flat = false;
            else
                member.value = QByteArrayView(start + 1, at_ - start - 2);
            return true;
        }
        case '{':
        case '[':
            if (!value(1))
                return false;
            member.kind = *start == '{' ? Kind::object : Kind::array;
            member.value = QByteArrayView(start, at_ - start);
            return true;
        case 't':
        case 'f':
            if (!value(1))
                return false;
            member.kind = Kind::boolean;
            member.number = *start == 't' ? 1 : 0;
            return true;
        case 'n':
            member.kind = Kind::null;
            return value(1);
        default:
            break;
        }
        if (!number())
            return false;
        // Whole numbers of at most 18 digits are exact; anything else the full reader converts.
        const char* digits = start + (*start == '-' ? 1 : 0);
        if (at_ - digits > 18 || std::memchr(digits, '.', static_cast<std::size_t>(at_ - digits))) {
            flat = false;
            return true;
        }
        qint64 value = 0;
        for (const char* at = digits; at < at_; ++at)
            value = value * 10 + (*at - '0');
        member.kind = Kind::integer;
        member.number = *start == '-' ? -value : value;
        return true;
    }

    // A string without escapes, a whole number of at most 18 digits (always within 64 bits), true, false or
    // null: as the full reader converts them.
    std::optional<QVariant> plainValue()
    {
        if (at_ >= end_)
            return std::nullopt;
        switch (*at_) {
        case '"': {
            const char* text = at_;
            bool escaped = false;
            if (!string(escaped) || escaped)
                return std::nullopt;
            return QVariant(QString::fromLatin1(text + 1, at_ - text - 2));
        }
        case 't':
            return literal("true", 4) ? std::optional<QVariant>(true) : std::nullopt;
        case 'f':
            return literal("false", 5) ? std::optional<QVariant>(false) : std::nullopt;
        case 'n':
            return literal("null", 4) ? std::optional<QVariant>(QVariant::fromValue(nullptr)) : std::nullopt;
        default:
            break;
        }
        const bool negative = take('-');
        const char* digits = at_;
        qint64 number = 0;
        while (at_ < end_ && isDigit(*at_)) {
            if (at_ - digits == 18)
                return std::nullopt;
            number = number * 10 + (*at_++ - '0');
        }
        const qsizetype count = at_ - digits;
        if (count == 0 || (count > 1 && *digits == '0'))
            return std::nullopt;
        // A fraction or an exponent makes it a double: left to the full reader.
        if (at_ < end_ && (*at_ == '.' || *at_ == 'e' || *at_ == 'E'))
            return std::nullopt;
        return QVariant::fromValue<qlonglong>(negative ? -number : number);
    }

    bool take(char character)
    {
        if (at_ < end_ && *at_ == character) {
            ++at_;
            return true;
        }
        return false;
    }

    void skipSpace()
    {
        while (at_ < end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r'))
            ++at_;
    }

    bool literal(const char* word, qsizetype size)
    {
        if (end_ - at_ < size || std::memcmp(at_, word, static_cast<std::size_t>(size)) != 0)
            return false;
        at_ += size;
        return true;
    }

    static bool isDigit(char character) { return character >= '0' && character <= '9'; }

    static int hexValue(char character)
    {
        if (isDigit(character))
            return character - '0';
        if (character >= 'a' && character <= 'f')
            return character - 'a' + 10;
        if (character >= 'A' && character <= 'F')
            return character - 'A' + 10;
        return -1;
    }

    // Moves past the bytes that need no attention inside a string: printable ASCII other than '"' and '\'.
    void skipPlain()
    {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        // Signed: below 0x20 and from 0x80 on are both "less than" 0x20.
        const __m128i space = _mm_set1_epi8(0x20);
        while (end_ - at_ >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at_));
            const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                                                 _mm_cmplt_epi8(bytes, space));
            const int mask = _mm_movemask_epi8(special);
            if (mask != 0) {
                at_ += __builtin_ctz(static_cast<unsigned>(mask));
                return;
            }
            at_ += 16;
        }
#endif
        while (at_ < end_) {
            const auto byte = static_cast<unsigned char>(*at_);
            if (byte == '"' || byte == '\\' || byte < 0x20 || byte >= 0x80)
                return;
            ++at_;
        }
    }

    // A string of printable ASCII with the usual escapes; `escaped` tells whether it had any.
    bool string(bool& escaped)
    {
        if (!take('"'))
            return false;
        for (;;) {
            skipPlain();
            if (at_ >= end_)
                return false;
            const char character = *at_++;
            if (character == '"')
                return true;
            if (character != '\\')
                return false;
            escaped = true;
            if (at_ >= end_)
                return false;
            switch (*at_++) {
            case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
                break;
            case 'u': {
                if (end_ - at_ < 4)
                    return false;
                int code = 0;
                for (int i = 0; i < 4; ++i) {
                    const int digit = hexValue(at_[i]);
                    if (digit < 0)
                        return false;
                    code = code * 16 + digit;
                }
                // Surrogates, paired or not, are left to the full reader.
                if (code >= 0xd800 && code <= 0xdfff)
                    return false;
                at_ += 4;
                break;
            }
            default:
                return false;
            }
        }
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?, exponents left to the full reader.
    bool number()
    {
        const char* start = at_;
        take('-');
        if (take('0')) {
        } else if (at_ < end_ && isDigit(*at_)) {
            while (at_ < end_ && isDigit(*at_))
                ++at_;
        } else {
            return false;
        }
        if (take('.')) {
            if (at_ >= end_ || !isDigit(*at_))
                return false;
            while (at_ < end_ && isDigit(*at_))
                ++at_;
        }
        if (at_ < end_ && (*at_ == 'e' || *at_ == 'E'))
            return false;
        return at_ - start <= kMaxNumberChars;
    }

    bool value(int depth)
    {
        if (at_ >= end_)
            return false;
        switch (*at_) {
        case '"': {
            bool escaped = false;
            return string(escaped);
        }
        case '{': return object(depth + 1);
        case '[': return array(depth + 1);
        case 't': return literal("true", 4);
        case 'f': return literal("false", 5);
        case 'n': return literal("null", 4);
        default: return number();
        }
    }

    bool object(int depth)
    {
        return depth <= kMaxDepth && sequence('{', '}', [&] {
            bool escaped = false;
            if (!string(escaped))
                return false;
            skipSpace();
            if (!take(':'))
                return false;
            skipSpace();
            return value(depth);
        });
    }

    bool array(int depth)
    {
        return depth <= kMaxDepth && sequence('[', ']', [&] { return value(depth); });
    }

    // `open`, then items that `item` reads, separated by commas, then `close`.
    template <typename Item>
    bool sequence(char open, char close, const Item& item)
    {
        if (!take(open))
            return false;
        skipSpace();
        if (take(close))
            return true;
        for (;;) {
            skipSpace();
            if (!item())
                return false;
            skipSpace();
            if (take(','))
                continue;
            return take(close);
        }
    }

    const char* at_;
    const char* end_;
};

} // namespace

std::optional<QVariantMap> MessagePeek::flatObject(QByteArrayView line)
{
    // Built as the standard map QVariantMap wraps, the values moved in, then handed over whole.
    std::map<QString, QVariant> map;
    Reader reader(line);
    if (!reader.flatObject(map))
        return std::nullopt;
    return QVariantMap(std::move(map));
}

const MessagePeek::Member* MessagePeek::member(QLatin1StringView key) const
{
    for (int index = 0; index < memberCount; ++index) {
        const Member& each = members[static_cast<std::size_t>(index)];
        if (sameKey(each.key, QByteArrayView(key.data(), key.size())))
            return &each;
    }
    return nullptr;
}

bool MessagePeek::forEachFlatObject(QByteArrayView array, const std::function<bool(const MessagePeek&)>& element)
{
    Reader reader(array);
    return reader.flatObjects(element);
}

MessagePeek MessagePeek::of(QByteArrayView line)
{
    // One object, returned in place: the members make it a kilobyte.
    MessagePeek peek;
    Reader reader(line);
    if (!reader.topLevel(peek)) {
        peek.verdict = Verdict::undecided;
        peek.type = {};
        peek.flat = false;
        peek.memberCount = 0;
    }
    return peek;
}

} // namespace lc
