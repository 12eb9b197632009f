#include "app/mediaserver/ByteRange.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace lc {
namespace {

constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max();
// More ranges than any player asks for is not worth reading.
constexpr std::size_t kMostRanges = 64;

struct Spec {
    std::optional<std::uint64_t> first; // absent: a suffix of `last` bytes
    std::optional<std::uint64_t> last;
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Decimal digits; a value past 64 bits stays at the largest one, which no file reaches.
std::optional<std::uint64_t> number(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        value = value > (kHuge - digit) / 10 ? kHuge : value * 10 + digit;
    }
    return value;
}

std::optional<Spec> spec(std::string_view text)
{
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    const std::string_view left = text.substr(0, dash);
    const std::string_view right = text.substr(dash + 1);
    Spec result;
    if (left.empty()) {
        result.last = number(right);
        return result.last ? std::optional<Spec>(result) : std::nullopt;
    }
    result.first = number(left);
    if (!result.first)
        return std::nullopt;
    if (!right.empty()) {
        result.last = number(right);
        if (!result.last || *result.last < *result.first)
            return std::nullopt;
    }
    return result;
}

bool startsWithBytesUnit(std::string_view text)
{
    constexpr std::string_view unit = "bytes=";
    if (text.size() < unit.size())
        return false;
    for (std::size_t i = 0; i < unit.size(); ++i) {
        const char c = text[i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != unit[i])
            return false;
    }
    return true;
}

} // namespace

ByteRangeAnswer answerByteRange(std::string_view rangeHeader, std::uint64_t fileLength)
{
    using Kind = ByteRangeAnswer::Kind;
    rangeHeader = trimmed(rangeHeader);
    if (!startsWithBytesUnit(rangeHeader))
        return {};
    std::string_view list = rangeHeader.substr(6);
    std::vector<Spec> specs;
    while (true) {
        const std::size_t comma = list.find(',');
        const std::string_view item = trimmed(list.substr(0, comma));
        // Empty list elements are allowed and mean nothing.
        if (!item.empty()) {
            const std::optional<Spec> parsed = spec(item);
            if (!parsed || specs.size() == kMostRanges)
                return {};
            specs.push_back(*parsed);
        }
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    if (specs.empty())
        return {};

    std::optional<ByteRangeAnswer> firstSatisfiable;
    std::size_t satisfiable = 0;
    for (const Spec& s : specs) {
        ByteRangeAnswer answer{Kind::part, 0, 0};
        if (!s.first) {
            if (*s.last == 0 || fileLength == 0)
                continue;
            answer.first = fileLength - std::min(*s.last, fileLength);
            answer.last = fileLength - 1;
        } else {
            if (*s.first >= fileLength)
                continue;
            answer.first = *s.first;
            answer.last = std::min(s.last.value_or(kHuge), fileLength - 1);
        }
        if (!firstSatisfiable)
            firstSatisfiable = answer;
        ++satisfiable;
    }
    if (satisfiable == 0)
        return {Kind::unsatisfiable, 0, 0};
    if (specs.size() > 1)
        return {};
    return *firstSatisfiable;
}

} // namespace lc
