#include "app/core/Localization.h"

#include "platform/foundation/Log.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace lc {

Localization& Localization::shared()
{
    static Localization* instance = [] {
        auto* localization = new Localization;
        localization->load(QString::fromLatin1(kTablePath));
        return localization;
    }();
    return *instance;
}

QString Localization::localized(const QString& key)
{
    return shared().text(key);
}

QString Localization::text(const QString& key) const
{
    {
        std::lock_guard lock(mutex_);
        const auto found = texts_.constFind(key);
        if (found != texts_.constEnd())
            return *found;
    }
    LC_LOG_WARN("[Localization] no text for key {}", key);
    return key;
}

bool Localization::contains(const QString& key) const
{
    std::lock_guard lock(mutex_);
    return texts_.contains(key);
}

int Localization::count() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(texts_.size());
}

bool Localization::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        LC_LOG_ERROR("[Localization] cannot open {}: {}", path, file.errorString());
        return false;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        LC_LOG_ERROR("[Localization] {} is not a JSON object: {}", path, error.errorString());
        return false;
    }
    QHash<QString, QString> texts;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString()) {
            LC_LOG_ERROR("[Localization] {}: the value of {} is not a string", path, it.key());
            return false;
        }
        texts.insert(it.key(), it.value().toString());
    }
    std::lock_guard lock(mutex_);
    texts_ = std::move(texts);
    return true;
}

} // namespace lc
