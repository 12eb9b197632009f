#pragma once

// Persistent settings: one JSON file per domain (the standard domain and named suites) in the
// application's XDG config folder, private to the user (folder 0700, files 0600). Every write is saved
// at once and atomically. Reading a value under the wrong type gives "absent", never a converted value.
// The values of keys marked secret never appear in a log line.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace lc {

class UserDefaults {
public:
    static constexpr const char* kGroupSuite = "group.com.Vexa.Quillpath";

    // A domain backed by `filePath`; an empty path keeps the values in memory only.
    explicit UserDefaults(QString filePath);

    static UserDefaults& standard();
    static UserDefaults& suite(const QString& name);
    // Where standard() and suite() keep their files: $XDG_CONFIG_HOME/Lumacaster2.
    static QString defaultDirectory();
    // Tests: forget the shared domains so that the next call reads from disk (or memory) afresh.
    static void resetShared(bool inMemory = false);

    // Marks `key` as holding a secret in every domain: its value, stored now or later, is masked in
    // every log line (Log::addSecret).
    static void markSecret(const QString& key);
    static bool isSecret(const QString& key);

    bool contains(const QString& key) const;
    QJsonValue value(const QString& key) const;
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> integerValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QStringList> stringListValue(const QString& key) const;
    std::optional<QJsonArray> arrayValue(const QString& key) const;
    std::optional<QJsonObject> objectValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;

    void set(const QString& key, const QJsonValue& value);
    // Sets every key of `values` with one save: all of them are in the file, or none.
    void set(const QJsonObject& values);
    void setData(const QString& key, const QByteArray& data);
    void remove(const QString& key);
    // Writes are already saved; this reports whether the last save succeeded.
    bool synchronize() const;

    QString filePath() const { return filePath_; }

private:
    void load();
    void save();
    void maskSecret(const QString& key, const QJsonValue& value) const;

    QString filePath_;
    mutable std::mutex mutex_;
    QJsonObject values_;
    bool lastSaveOk_ = true;
};

} // namespace lc
