#pragma once

// The user-interface texts, looked up by key in the localization table (key -> English text).

#include <QHash>
#include <QString>

#include <mutex>

namespace lc {

class Localization {
public:
    static constexpr char kTablePath[] = ":/localization/en.json";

    // The table built into the application, loaded on first use.
    static Localization& shared();
    // Shorthand for shared().text(key).
    static QString localized(const QString& key);

    // The text for `key`; for an unknown key a warning is logged and the key itself comes back.
    QString text(const QString& key) const;
    bool contains(const QString& key) const;
    int count() const;

    // Replaces the table by the JSON object in the file at `path` (a resource path or a file).
    // On failure (unreadable, not a JSON object, a value that is not a string) the table is left as it
    // was, the reason is logged and false comes back.
    bool load(const QString& path);

private:
    mutable std::mutex mutex_;
    QHash<QString, QString> texts_;
};

} // namespace lc
