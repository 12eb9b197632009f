#pragma once

// Strict reading of one JSON record from the board (RecordReader's rules over a QJsonObject).

#include "app/core/RecordReader.h"

#include <QAnyStringView>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace lc {

class JsonRecordReader : public RecordReader {
public:
    // An element that is not an object fails at once.
    explicit JsonRecordReader(const QJsonValue& element);

protected:
    Field field(QAnyStringView key) const override;

private:
    QJsonObject object_;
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
