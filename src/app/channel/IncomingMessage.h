#pragma once

// One message from the board, read leniently by expected type: a key counts only when its JSON value
// has that type (an integral number for an integer, true/false or the numbers 0 and 1 for a Boolean).
// The require* readers log why a message stops being handled, so a dropped message always leaves a line.
// A line that the quick look read flat (MessagePeek) is read from its own bytes: no JSON object is built
// unless a reader asks for the whole of it.

#include "app/channel/MessagePeek.h"

#include <QAnyStringView>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace lc {

class IncomingMessage {
public:
    explicit IncomingMessage(QJsonObject object);
    // `peek` read `line` flat and its type is `type`; both must outlive the message, which lives only
    // while the line is handled.
    IncomingMessage(QByteArrayView line, const MessagePeek& peek, const QString& type);

    // The whole message; made at the first call for a line read flat.
    const QJsonObject& object() const;
    // "type" as text; empty when absent or not text. Read once, when the message is made.
    const QString& type() const { return type_; }

    std::optional<QString> text(QAnyStringView key) const;
    // A text a person will read (a name, an address): made safe to show where it enters (BoardText).
    std::optional<QString> shownText(QAnyStringView key) const;
    // A whole number within 64 bits (5 and 5.0 alike); fractions and larger numbers do not count.
    std::optional<qint64> integer(QAnyStringView key) const;
    // The same, limited to the 32-bit range of the values it is stored in.
    std::optional<int> integer32(QAnyStringView key) const;
    std::optional<double> floating(QAnyStringView key) const;
    std::optional<bool> boolean(QAnyStringView key) const;
    std::optional<QJsonObject> dictionary(QAnyStringView key) const;
    // An array whose elements are all objects.
    std::optional<QJsonArray> dictionaryList(QAnyStringView key) const;

    // The JSON text of the array under `key` of a line read flat; none for a message read in full.
    std::optional<QByteArrayView> flatArray(QAnyStringView key) const;

    // As above; when the key does not count, logs that the message is ignored from here on.
    std::optional<QString> requireText(QAnyStringView key) const;
    std::optional<QString> requireShownText(QAnyStringView key) const;
    std::optional<qint64> requireInteger(QAnyStringView key) const;
    std::optional<int> requireInteger32(QAnyStringView key) const;
    std::optional<double> requireFloating(QAnyStringView key) const;
    std::optional<bool> requireBoolean(QAnyStringView key) const;
    std::optional<QJsonObject> requireDictionary(QAnyStringView key) const;
    std::optional<QJsonArray> requireDictionaryList(QAnyStringView key) const;

    // The same readers on a nested object ("data" of some messages).
    static IncomingMessage nested(const IncomingMessage& parent, const QJsonObject& object);

private:
    template <typename T>
    std::optional<T> required(std::optional<T> value, QAnyStringView key, const char* expected) const;

    // The value under `key` of a line read flat; none when the line has no such key.
    const MessagePeek::Member* flatValue(QAnyStringView key) const;

    mutable QJsonObject object_;
    // Set for a line read flat, whose object_ is made on demand.
    QByteArrayView line_;
    const MessagePeek* peek_ = nullptr;
    mutable bool objectMade_ = true;
    QString type_;
    QString typeForLog_;
};

} // namespace lc
