#pragma once

// Strict reading of one record from the board, whatever holds its fields: a key of the wrong JSON type is an
// error, never converted; missing and null are both absent; a required key must hold a value. The first
// error is kept (with the key it concerns) and every later read is skipped. The rules live here once; a
// reader of a particular form (a JSON object, a line's bytes read in place) only says what a key holds.

#include <QAnyStringView>
#include <QString>

#include <optional>

namespace lc {

class RecordReader {
public:
    // What a key holds, as the JSON reader would see it.
    struct Field {
        enum class Kind : quint8 { missing, null, text, number, boolean, other };
        Kind kind = Kind::missing;
        QString text;
        // A number's value when it is whole and within 64 bits.
        std::optional<qint64> integer;
        bool boolean = false;
    };

    RecordReader() = default;
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;
    virtual ~RecordReader() = default;

    // Missing or null gives absent. The readers are inline: a record reads a dozen keys, and a list of
    // records is read once per line of the board's.
    std::optional<QString> optionalString(QAnyStringView key)
    {
        Field value;
        if (!fetch(key, Field::Kind::text, "string", false, value))
            return std::nullopt;
        return std::move(value.text);
    }
    // A text a person will read (a name, an address, a size): made safe to show (BoardText).
    std::optional<QString> optionalShownString(QAnyStringView key);
    std::optional<bool> optionalBool(QAnyStringView key)
    {
        Field value;
        if (!fetch(key, Field::Kind::boolean, "boolean", false, value))
            return std::nullopt;
        return value.boolean;
    }
    std::optional<qint64> optionalInteger(QAnyStringView key)
    {
        Field value;
        if (!fetch(key, Field::Kind::number, "number", false, value))
            return std::nullopt;
        if (!value.integer)
            failNotInteger(key);
        return value.integer;
    }
    // Missing or null is an error; the returned value is meaningless once failed() holds.
    bool requiredBool(QAnyStringView key)
    {
        Field value;
        return fetch(key, Field::Kind::boolean, "boolean", true, value) && value.boolean;
    }
    qint64 requiredInteger(QAnyStringView key)
    {
        Field value;
        if (!fetch(key, Field::Kind::number, "number", true, value))
            return 0;
        if (!value.integer)
            failNotInteger(key);
        return value.integer.value_or(0);
    }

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

protected:
    // What `key` holds in the record; `key` is a name the program spells in ASCII.
    virtual Field field(QAnyStringView key) const = 0;

private:
    // Whether `key` holds `expected`, then read into `value`; false for missing, null or after an error.
    bool fetch(QAnyStringView key, Field::Kind expected, const char* typeName, bool required, Field& value)
    {
        if (failed())
            return false;
        value = field(key);
        if (value.kind == Field::Kind::missing || value.kind == Field::Kind::null) {
            if (required)
                failMissing(key, value.kind == Field::Kind::null);
            return false;
        }
        if (value.kind != expected) {
            failMismatch(key, typeName);
            return false;
        }
        return true;
    }
    void failMissing(QAnyStringView key, bool null);
    void failMismatch(QAnyStringView key, const char* typeName);
    void failNotInteger(QAnyStringView key);

    QString error_;
};

} // namespace lc
