#include "app/core/VersionCode.h"

#include <QStringList>

namespace lc {

namespace {

QStringList versionComponents(const QString& version)
{
    return version.split(QLatin1Char('.'), Qt::SkipEmptyParts);
}

bool isDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

std::optional<QString> VersionCode::wireText(const QString& version)
{
    const QStringList parts = versionComponents(version);
    if (parts.isEmpty())
        return std::nullopt;
    QString joined;
    for (const QString& part : parts) {
        bool ok = false;
        const long long value = part.toLongLong(&ok);
        joined += ok && value >= 10 ? part : QStringLiteral("0") + part;
    }
    return joined.mid(1) + QStringLiteral("00");
}

std::optional<VersionCode> VersionCode::fromVersion(const QString& version)
{
    const QStringList parts = versionComponents(version);
    if (parts.isEmpty())
        return std::nullopt;
    VersionCode code;
    for (const QString& part : parts) {
        if (!isDigits(part) || part.size() > 9)
            return std::nullopt;
        code.components_.append(part.toInt());
    }
    // The wire form ends in "00": one more component, always 0.
    code.components_.append(0);
    return code;
}

std::optional<VersionCode> VersionCode::fromCode(const QString& code)
{
    QString digits = code.startsWith(QLatin1Char('+')) ? code.mid(1) : code;
    if (!isDigits(digits))
        return std::nullopt;
    if (digits.size() % 2 == 1)
        digits.prepend(QLatin1Char('0'));
    VersionCode result;
    for (qsizetype i = 0; i < digits.size(); i += 2)
        result.components_.append(digits.mid(i, 2).toInt());
    return result;
}

VersionCode VersionCode::fromCode(qint64 code)
{
    return fromCode(QString::number(code < 0 ? 0 : code)).value_or(VersionCode());
}

std::strong_ordering VersionCode::operator<=>(const VersionCode& other) const
{
    const qsizetype count = std::max(components_.size(), other.components_.size());
    for (qsizetype i = 0; i < count; ++i) {
        const int a = i < components_.size() ? components_[i] : 0;
        const int b = i < other.components_.size() ? other.components_[i] : 0;
        if (a != b)
            return a <=> b;
    }
    return std::strong_ordering::equal;
}

} // namespace lc
