#include "app/core/PairCode.h"

#include <QStringList>

#include <algorithm>
#include <cstdint>

namespace lc {

namespace {

constexpr int kDigitCount = 7;
constexpr int kCodeLength = kDigitCount + 2;

bool isCapital(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// One address part: ASCII digits only, value 0 to 255 (leading zeros allowed).
bool readAddressPart(const QString& part, std::uint32_t& value)
{
    if (part.isEmpty())
        return false;
    std::uint32_t result = 0;
    for (QChar c : part) {
        if (!isAsciiDigit(c))
            return false;
        result = result * 10 + static_cast<std::uint32_t>(c.unicode() - '0');
        if (result > 255)
            return false;
    }
    value = result;
    return true;
}

} // namespace

QString pairCodeFromIP(const QString& ip)
{
    const QStringList parts = ip.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 4)
        return {};
    std::uint32_t n = 0;
    for (const QString& part : parts) {
        std::uint32_t value = 0;
        if (!readAddressPart(part, value))
            return {};
        n = (n << 8) | value;
    }

    // Built lowest position first: seven digits, then the low and the high letter.
    QString working;
    working.reserve(kCodeLength);
    for (int i = 0; i < kDigitCount; ++i) {
        working.append(QChar(u'0' + static_cast<char16_t>(n % 10)));
        n /= 10;
    }
    for (int i = 0; i < 2; ++i) {
        working.append(QChar(u'A' + static_cast<char16_t>(n % 26)));
        n /= 26;
    }
    std::reverse(working.begin(), working.end());
    // Now high letter, low letter, digits: the low letter moves to the end.
    const QChar low = working.at(1);
    working.remove(1, 1);
    working.append(low);
    return working;
}

QString ipAddressFromPairCode(const QString& pairCode)
{
    if (pairCode.size() != kCodeLength || !isCapital(pairCode.front()) || !isCapital(pairCode.back()))
        return {};
    std::int64_t digits = 0;
    for (int i = 1; i <= kDigitCount; ++i) {
        const QChar c = pairCode.at(i);
        if (!isAsciiDigit(c))
            return {};
        digits = digits * 10 + (c.unicode() - '0');
    }
    const std::int64_t high = pairCode.front().unicode() - 'A';
    const std::int64_t low = pairCode.back().unicode() - 'A';
    const std::int64_t value = (high * 26 + low) * 10'000'000 + digits;
    const auto n = static_cast<std::uint32_t>(value & 0xFFFFFFFF);
    return QStringLiteral("%1.%2.%3.%4")
        .arg((n >> 24) & 0xFF)
        .arg((n >> 16) & 0xFF)
        .arg((n >> 8) & 0xFF)
        .arg(n & 0xFF);
}

} // namespace lc
