#pragma once

// One row of the network test's result table, and the four kinds of row.

#include <QJsonObject>
#include <QString>

#include <optional>

namespace lc {

enum class NetworkTestType {
    title,   // heading of the group of rows that follows
    success, // shown as "OK" (or its result) in dimmed white
    fail,    // shown as "Fail" (or its result) in red
    line,    // separator
};

QString rawValue(NetworkTestType type);
std::optional<NetworkTestType> networkTestTypeFromRaw(const QString& raw);

struct NetworkTestResult {
    QString title;
    QString result;
    NetworkTestType type = NetworkTestType::title;

    static NetworkTestResult separator() { return {{}, {}, NetworkTestType::line}; }
    static NetworkTestResult heading(const QString& title) { return {title, {}, NetworkTestType::title}; }
    static NetworkTestResult outcome(const QString& title, bool success, const QString& result = {})
    {
        return {title, result, success ? NetworkTestType::success : NetworkTestType::fail};
    }

    // The right-hand text as shown: the result, or "OK"/"Fail" when it is empty; nothing for headings
    // and separators.
    QString shownResult() const;
    // The line the result page writes to the log for this row.
    QString logLine() const;

    // Strict: "title", "result" and "type" must all be texts and the type one of the four kinds.
    static std::optional<NetworkTestResult> fromJson(const QJsonObject& object);

    bool operator==(const NetworkTestResult&) const = default;
};

} // namespace lc
