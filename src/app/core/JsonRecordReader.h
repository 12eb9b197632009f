#pragma once

// Strict reading of one JSON record from the board: a key of the wrong JSON type is an error, never
// converted. The first error is kept (with the key it concerns) and every later read is skipped.

#include <QAnyStringView>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace lc {

class JsonRecordReader {
public:
    // An element that is not an object fails at once.
    explicit JsonRecordReader(const QJsonValue& element);

    // Missing or null gives absent.
    std::optional<QString> optionalString(QAnyStringView key);
    // A text a person will read (a name, an address, a size): made safe to show (BoardText).
    std::optional<QString> optionalShownString(QAnyStringView key);
    std::optional<bool> optionalBool(QAnyStringView key);
    std::optional<qint64> optionalInteger(QAnyStringView key);
    // Missing or null is an error; the returned value is meaningless once failed() holds.
    bool requiredBool(QAnyStringView key);
    qint64 requiredInteger(QAnyStringView key);

    // Records a data error found by the caller (for instance a number outside an enumeration).
    void fail(const QString& description);
    bool failed() const { return !error_.isEmpty(); }
    const QString& error() const { return error_; }

    // The decoded record, or absent with the first error in `error`.
    template <typename Record>
    std::optional<Record> result(Record record, QString* error) const
    {
        if (!failed())
            return record;
        if (error)
            *error = error_;
        return std::nullopt;
    }

private:
    // The value under `key` when it can be read as `expected`; absent for missing, null or after an error.
    std::optional<QJsonValue> fetch(QAnyStringView key, QJsonValue::Type expected, const char* typeName,
                                    bool required);

    QJsonObject object_;
    QString error_;
};

// The member of `object` under `key`, a name the program spells in ASCII: a text view is looked up as it
// stands, without a QString made of it first.
QJsonValue jsonMember(const QJsonObject& object, QAnyStringView key);

// A JSON integer as a signed 64-bit number: whole and in range, else absent.
std::optional<qint64> jsonInteger(const QJsonValue& value);

// Decodes a JSON array as a whole with Record::decode: one bad element fails the list.
template <typename Record>
std::optional<QList<Record>> decodeRecordList(const QJsonValue& array, QString* error)
{
    if (!array.isArray()) {
        if (error)
            *error = QStringLiteral("typeMismatch: the list is not an array");
        return std::nullopt;
    }
    const QJsonArray elements = array.toArray();
    QList<Record> records;
    records.reserve(elements.size());
    for (qsizetype index = 0; index < elements.size(); ++index) {
        QString elementError;
        auto record = Record::decode(elements.at(index), &elementError);
        if (!record) {
            if (error)
                *error = QStringLiteral("element %1: %2").arg(index).arg(elementError);
            return std::nullopt;
        }
        records.append(std::move(*record));
    }
    return records;
}

// Replaces `stored` with the decoded list; on failure `stored` stays exactly as it was.
template <typename Record>
bool replaceWithDecodedList(QList<Record>& stored, const QJsonValue& array, QString* error)
{
    auto decoded = Record::decodeList(array, error);
    if (!decoded)
        return false;
    stored = std::move(*decoded);
    return true;
}

} // namespace lc
