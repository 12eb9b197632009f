#pragma once

// One message from the board, read leniently by expected type: a key counts only when its JSON value
// has that type (an integral number for an integer, true/false or the numbers 0 and 1 for a Boolean).
// The require* readers log why a message stops being handled, so a dropped message always leaves a line.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace lc {

class IncomingMessage {
public:
    explicit IncomingMessage(QJsonObject object);

    const QJsonObject& object() const { return object_; }
    // "type" as text; empty when absent or not text. Read once, when the message is made.
    const QString& type() const { return type_; }

    std::optional<QString> text(const QString& key) const;
    // A text a person will read (a name, an address): made safe to show where it enters (BoardText).
    std::optional<QString> shownText(const QString& key) const;
    // A whole number within 64 bits (5 and 5.0 alike); fractions and larger numbers do not count.
    std::optional<qint64> integer(const QString& key) const;
    // The same, limited to the 32-bit range of the values it is stored in.
    std::optional<int> integer32(const QString& key) const;
    std::optional<double> floating(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    std::optional<QJsonObject> dictionary(const QString& key) const;
    // An array whose elements are all objects.
    std::optional<QJsonArray> dictionaryList(const QString& key) const;

    // As above; when the key does not count, logs that the message is ignored from here on.
    std::optional<QString> requireText(const QString& key) const;
    std::optional<QString> requireShownText(const QString& key) const;
    std::optional<qint64> requireInteger(const QString& key) const;
    std::optional<int> requireInteger32(const QString& key) const;
    std::optional<double> requireFloating(const QString& key) const;
    std::optional<bool> requireBoolean(const QString& key) const;
    std::optional<QJsonObject> requireDictionary(const QString& key) const;
    std::optional<QJsonArray> requireDictionaryList(const QString& key) const;

    // The same readers on a nested object ("data" of some messages).
    static IncomingMessage nested(const IncomingMessage& parent, const QJsonObject& object);

private:
    template <typename T>
    std::optional<T> required(std::optional<T> value, const QString& key, const char* expected) const;

    QJsonObject object_;
    QString type_;
    QString typeForLog_;
};

} // namespace lc
