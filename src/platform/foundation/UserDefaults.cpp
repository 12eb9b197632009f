#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <set>

#include <cmath>

namespace lc {
namespace {

// Binary values are stored as {"$data": "<base64>"} so that the file stays JSON.
constexpr const char* kDataKey = "$data";

struct SharedDomains {
    std::mutex mutex;
    bool inMemory = false;
    std::map<QString, std::unique_ptr<UserDefaults>> domains;
};

SharedDomains& shared()
{
    static SharedDomains domains;
    return domains;
}

struct SecretKeys {
    std::mutex mutex;
    std::set<QString> keys;
};

SecretKeys& secretKeys()
{
    static SecretKeys keys;
    return keys;
}

UserDefaults& sharedDomain(const QString& name)
{
    auto& domains = shared();
    std::lock_guard lock(domains.mutex);
    auto& slot = domains.domains[name];
    if (!slot)
        slot = std::make_unique<UserDefaults>(
            domains.inMemory ? QString() : UserDefaults::defaultDirectory() + "/" + name + ".json");
    return *slot;
}

} // namespace

UserDefaults::UserDefaults(QString filePath) : filePath_(std::move(filePath))
{
    load();
}

UserDefaults& UserDefaults::standard()
{
    return sharedDomain("Lumacaster2");
}

UserDefaults& UserDefaults::suite(const QString& name)
{
    return sharedDomain(name);
}

QString UserDefaults::defaultDirectory()
{
    return AppFolders::config();
}

void UserDefaults::resetShared(bool inMemory)
{
    auto& domains = shared();
    std::lock_guard lock(domains.mutex);
    domains.domains.clear();
    domains.inMemory = inMemory;
}

void UserDefaults::markSecret(const QString& key)
{
    {
        auto& secrets = secretKeys();
        std::lock_guard lock(secrets.mutex);
        secrets.keys.insert(key);
    }
    auto& domains = shared();
    std::lock_guard lock(domains.mutex);
    for (const auto& [name, domain] : domains.domains)
        domain->maskSecret(key, domain->value(key));
}

bool UserDefaults::isSecret(const QString& key)
{
    auto& secrets = secretKeys();
    std::lock_guard lock(secrets.mutex);
    return secrets.keys.count(key) > 0;
}

void UserDefaults::maskSecret(const QString& key, const QJsonValue& value) const
{
    if (!isSecret(key))
        return;
    if (value.isString())
        Log::addSecret(value.toString());
    else if (value.isObject() && value.toObject().value(kDataKey).isString())
        Log::addSecret(value.toObject().value(kDataKey).toString());
}

void UserDefaults::load()
{
    if (filePath_.isEmpty())
        return;
    // A kill in the middle of a save leaves the whole settings in a file beside this one: gone on the next start.
    if (const int removed = PrivateFiles::removeUnfinishedWrites(filePath_))
        LC_LOG_INFO("[UserDefaults] removed {} unfinished write(s) of {}", removed, filePath_);
    QFile file(filePath_);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        LC_LOG_ERROR("[UserDefaults] cannot read {}: {}", filePath_, file.errorString());
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        values_ = document.object();
        for (auto it = values_.begin(); it != values_.end(); ++it)
            maskSecret(it.key(), it.value());
        return;
    }
    // Keep the damaged file for inspection instead of overwriting it on the next write.
    const QString aside = filePath_ + ".corrupt";
    QFile::remove(aside);
    QFile::rename(filePath_, aside);
    LC_LOG_ERROR("[UserDefaults] {} is not a JSON object ({}); moved to {}", filePath_, error.errorString(), aside);
}

void UserDefaults::save()
{
    if (filePath_.isEmpty())
        return;
    QString error;
    lastSaveOk_ = PrivateFiles::makeFolder(QFileInfo(filePath_).absolutePath(), &error)
        && PrivateFiles::writeAtomically(filePath_, QJsonDocument(values_).toJson(QJsonDocument::Indented),
                                         FileAccess::OwnerOnly, &error);
    if (!lastSaveOk_)
        LC_LOG_ERROR("[UserDefaults] {}", error);
}

bool UserDefaults::contains(const QString& key) const
{
    std::lock_guard lock(mutex_);
    return values_.contains(key);
}

QJsonValue UserDefaults::value(const QString& key) const
{
    std::lock_guard lock(mutex_);
    return values_.value(key);
}

std::optional<bool> UserDefaults::boolValue(const QString& key) const
{
    const QJsonValue v = value(key);
    return v.isBool() ? std::optional(v.toBool()) : std::nullopt;
}

std::optional<qint64> UserDefaults::integerValue(const QString& key) const
{
    const QJsonValue v = value(key);
    if (!v.isDouble())
        return std::nullopt;
    const double number = v.toDouble();
    // Only whole numbers that a 64-bit integer holds exactly; the range is checked before converting,
    // since converting a double outside it is undefined.
    constexpr double kLimit = 9.2e18;
    if (!std::isfinite(number) || number >= kLimit || number <= -kLimit || std::trunc(number) != number)
        return std::nullopt;
    return static_cast<qint64>(number);
}

std::optional<double> UserDefaults::doubleValue(const QString& key) const
{
    const QJsonValue v = value(key);
    return v.isDouble() ? std::optional(v.toDouble()) : std::nullopt;
}

std::optional<QString> UserDefaults::stringValue(const QString& key) const
{
    const QJsonValue v = value(key);
    return v.isString() ? std::optional(v.toString()) : std::nullopt;
}

std::optional<QStringList> UserDefaults::stringListValue(const QString& key) const
{
    const QJsonValue v = value(key);
    if (!v.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& item : v.toArray()) {
        if (!item.isString())
            return std::nullopt;
        list.append(item.toString());
    }
    return list;
}

std::optional<QJsonArray> UserDefaults::arrayValue(const QString& key) const
{
    const QJsonValue v = value(key);
    return v.isArray() ? std::optional(v.toArray()) : std::nullopt;
}

std::optional<QJsonObject> UserDefaults::objectValue(const QString& key) const
{
    const QJsonValue v = value(key);
    if (!v.isObject() || v.toObject().contains(kDataKey))
        return std::nullopt;
    return v.toObject();
}

std::optional<QByteArray> UserDefaults::dataValue(const QString& key) const
{
    const QJsonValue v = value(key);
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject object = v.toObject();
    if (object.size() != 1 || !object.value(kDataKey).isString())
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(object.value(kDataKey).toString().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? std::optional(*decoded) : std::nullopt;
}

void UserDefaults::set(const QString& key, const QJsonValue& value)
{
    maskSecret(key, value);
    std::lock_guard lock(mutex_);
    if (value.isUndefined())
        values_.remove(key);
    else
        values_.insert(key, value);
    save();
}

void UserDefaults::set(const QJsonObject& values)
{
    for (auto value = values.begin(); value != values.end(); ++value)
        maskSecret(value.key(), value.value());
    std::lock_guard lock(mutex_);
    for (auto value = values.begin(); value != values.end(); ++value)
        values_.insert(value.key(), value.value());
    save();
}

void UserDefaults::setData(const QString& key, const QByteArray& data)
{
    set(key, QJsonObject{{kDataKey, QString::fromLatin1(data.toBase64())}});
}

void UserDefaults::remove(const QString& key)
{
    set(key, QJsonValue(QJsonValue::Undefined));
}

bool UserDefaults::synchronize() const
{
    std::lock_guard lock(mutex_);
    return lastSaveOk_;
}

} // namespace lc
