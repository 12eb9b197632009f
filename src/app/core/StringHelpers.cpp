#include "app/core/StringHelpers.h"

#include "platform/foundation/Log.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lc {

namespace {

constexpr int kBase64LineLength = 76;

bool wholeMatch(const QString& text, const QRegularExpression& pattern)
{
    if (text.isEmpty())
        return true;
    return pattern.match(text).hasMatch();
}

} // namespace

QString hmac(const QString& text, HMACAlgorithm algorithm, const QString& key)
{
    const QByteArray base64 = Digest::hmac(algorithm, key.toUtf8(), text.toUtf8()).toBase64();
    QByteArray wrapped;
    for (qsizetype start = 0; start < base64.size(); start += kBase64LineLength) {
        if (start > 0)
            wrapped.append("\r\n");
        wrapped.append(base64.mid(start, kBase64LineLength));
    }
    return QString::fromLatin1(wrapped);
}

QString md5Hex(const QString& text)
{
    return QString::fromLatin1(Digest::md5(text.toUtf8()).toHex());
}

bool isValidPairCode(const QString& text)
{
    // A capital letter, up to seven digits, a capital letter ([A-Z][0-9]{0,7}[A-Z]), read by hand: the
    // discovery page asks at every start, which a regular expression would make load its engine for.
    if (text.isEmpty())
        return true;
    const auto capital = [](QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); };
    const auto digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    const qsizetype length = text.size();
    return length >= 2 && length <= 9 && capital(text.front()) && capital(text.back())
           && std::all_of(text.begin() + 1, text.end() - 1, digit);
}

bool isDigitsOnly(const QString& text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]*")));
    return wholeMatch(text, pattern);
}

bool isValidIPv4(const QString& text)
{
    // ASCII digits only: an address in other scripts' digits would pass the check and fail to connect.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("(([01]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5])\\.){3}([01]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5])")));
    return wholeMatch(text, pattern);
}

std::optional<QJsonObject> convertToDictionary(const QString& text)
{
    QJsonParseError error{};
    const QByteArray bytes = text.toUtf8();
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        // The text itself stays out of the log: a broken line may still carry a password or an ice-pwd.
        LC_LOG_ERROR("[JSONSerialization] convert to dictionary error: {} at offset {} data : {} bytes",
                     error.errorString(), error.offset, bytes.size());
        return std::nullopt;
    }
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

QString formatDuration(double seconds)
{
    // Doubles at or beyond 2^63 do not convert to int64.
    constexpr double kLimit = 9223372036854775808.0;
    if (!std::isfinite(seconds) || seconds >= kLimit || seconds <= -kLimit)
        return QStringLiteral("00:00:00");
    const auto t = static_cast<std::int64_t>(seconds);
    return QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(t / 3600),
                             static_cast<long long>((t / 60) % 60), static_cast<long long>(t % 60));
}

} // namespace lc
