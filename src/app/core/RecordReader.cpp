#include "app/core/RecordReader.h"

#include "app/core/BoardText.h"

namespace lc {

void RecordReader::failMissing(QAnyStringView key, bool null)
{
    fail(QStringLiteral("%1: \"%2\"").arg(null ? "valueNotFound" : "keyNotFound", key.toString()));
}

void RecordReader::failMismatch(QAnyStringView key, const char* typeName)
{
    fail(QStringLiteral("typeMismatch: \"%1\" is not a %2").arg(key.toString(), QLatin1String(typeName)));
}

void RecordReader::failNotInteger(QAnyStringView key)
{
    fail(QStringLiteral("typeMismatch: \"%1\" is not a 64-bit integer").arg(key.toString()));
}

std::optional<QString> RecordReader::optionalShownString(QAnyStringView key)
{
    const std::optional<QString> text = optionalString(key);
    return text ? std::optional(boardText(*text)) : std::nullopt;
}

void RecordReader::fail(const QString& description)
{
    if (!failed())
        error_ = description;
}

} // namespace lc
